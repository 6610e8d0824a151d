/*
 * Splits a program's arguments into words and named long options, then answers the standard ones.
 * ParseArgs walks the arguments once and stops at the first error. Fail records that error both as
 * source-language text and as a translatable UiText. AnswerStandardOptions checks Error first,
 * then Help, then Version, so an error wins even when --help was also given.
 */
#include "platform/cmdline.h"

#include <cstdio>

namespace qd {

namespace {
void Fail(ParsedArgs& out, UiText why) {
    // Error is filled from the text before ErrorUi takes the moved value.
    out.Error = why.Text();
    out.ErrorUi = std::move(why);
}
} // namespace

ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::set<std::string>& flags,
                     const std::set<std::string>& valued) {
    ParsedArgs out;
    bool wordsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Anything shorter than two characters or without a leading dash is a word, so "-" and ""
        // are words. After "--", every argument is a word.
        if (wordsOnly || arg.size() < 2 || arg[0] != '-') {
            out.Words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            wordsOnly = true;
            continue;
        }
        // Single-dash options such as -h are not offered and are rejected as unknown.
        if (arg.compare(0, 2, "--") != 0) {
            Fail(out, QD_TR("CommandLine", "unknown option '%1'").Arg(arg));
            return out;
        }
        const size_t eq = arg.find('=');
        // For "--job=X", eq is 5 and the name is arg.substr(2, 3), "job". Without '=', the name is
        // everything after the dashes.
        const std::string name =
            arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const bool inlineValue = eq != std::string::npos;
        const bool isFlag = flags.count(name) != 0 || name == "help" || name == "version";
        if (isFlag) {
            if (inlineValue) {
                Fail(out, QD_TR("CommandLine", "option '--%1' takes no value").Arg(name));
                return out;
            }
        } else if (valued.count(name) == 0) {
            // The message quotes the option only up to '=', so "--bad=1" reports "--bad".
            Fail(out, QD_TR("CommandLine", "unknown option '%1'").Arg(arg.substr(0, eq)));
            return out;
        }
        // A repeated option is an error even when both values are the same.
        if (out.Options.count(name) != 0) {
            Fail(out, QD_TR("CommandLine", "option '--%1' given twice").Arg(name));
            return out;
        }
        std::string value;
        if (!isFlag) {
            if (inlineValue) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken as the value even if it begins with a dash, so "--job
                // --help" gives job the value "--help".
                value = args[++i];
            } else {
                Fail(out, QD_TR("CommandLine", "option '--%1' needs a value").Arg(name));
                return out;
            }
        }
        if (name == "help")
            out.Help = true;
        else if (name == "version")
            out.Version = true;
        // Flags are stored with an empty value, so Has answers for both kinds.
        out.Options[name] = value;
    }
    return out;
}

std::optional<int> AnswerStandardOptions(const ParsedArgs& parsed, const char* program,
                                         const char* usage, const char* version) {
    // The plain form passes the usage unchanged and prints the error's source-language text.
    return AnswerStandardOptions(parsed, program, std::string(usage), version,
                                 [](const UiText& t) { return t.Text(); });
}

std::optional<int>
AnswerStandardOptions(const ParsedArgs& parsed, const char* program, const std::string& usage,
                      const char* version,
                      const std::function<std::string(const UiText&)>& translate) {
    if (!parsed.Error.empty()) {
        // A parse error without a UiText falls back to the plain Error. The usage follows right
        // after the message's line break, so it carries its own line breaks. The answer 2 marks a
        // wrong command line.
        const std::string error = parsed.ErrorUi.Empty() ? parsed.Error : translate(parsed.ErrorUi);
        std::fprintf(stderr, "%s: %s\n%s", program, error.c_str(), usage.c_str());
        return 2;
    }
    if (parsed.Help) {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    if (parsed.Version) {
        std::printf("%s %s\n", program, version);
        return 0;
    }
    return std::nullopt;
}

} // namespace qd
