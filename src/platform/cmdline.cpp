#include "platform/cmdline.h"

#include <cstdio>

namespace qd {

ParsedArgs ParseArgs(const std::vector<std::string>& args, const std::set<std::string>& flags,
                     const std::set<std::string>& valued) {
    ParsedArgs out;
    bool wordsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (wordsOnly || arg.size() < 2 || arg[0] != '-') {
            out.Words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            wordsOnly = true;
            continue;
        }
        if (arg.compare(0, 2, "--") != 0) {
            out.Error = "unknown option '" + arg + "'";
            return out;
        }
        const size_t eq = arg.find('=');
        const std::string name =
            arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const bool inlineValue = eq != std::string::npos;
        const bool isFlag = flags.count(name) != 0 || name == "help" || name == "version";
        if (isFlag) {
            if (inlineValue) {
                out.Error = "option '--" + name + "' takes no value";
                return out;
            }
        } else if (valued.count(name) == 0) {
            out.Error = "unknown option '" + arg.substr(0, eq) + "'";
            return out;
        }
        if (out.Options.count(name) != 0) {
            out.Error = "option '--" + name + "' given twice";
            return out;
        }
        std::string value;
        if (!isFlag) {
            if (inlineValue) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                out.Error = "option '--" + name + "' needs a value";
                return out;
            }
        }
        if (name == "help")
            out.Help = true;
        else if (name == "version")
            out.Version = true;
        out.Options[name] = value;
    }
    return out;
}

std::optional<int> AnswerStandardOptions(const ParsedArgs& parsed, const char* program,
                                         const char* usage, const char* version) {
    if (!parsed.Error.empty()) {
        std::fprintf(stderr, "%s: %s\n%s", program, parsed.Error.c_str(), usage);
        return 2;
    }
    if (parsed.Help) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (parsed.Version) {
        std::printf("%s %s\n", program, version);
        return 0;
    }
    return std::nullopt;
}

} // namespace qd
