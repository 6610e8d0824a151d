// Random command lines for the LHA library's parser: word splitting, switches, the
// archive, base folder and file names, and the wildcard match used on them. Built as a
// libFuzzer target (LLVMFuzzerTestOneInput), or with QD_UNLHA32_CMDLINE_FUZZ_PLAIN_DRIVER as a
// program that feeds random and mutated lines with a fixed seed:
// `unlha32_cmdline_fuzz_driver <iterations>`.
#include "cmdline.h"

#include "line_driver.h"
#include <cctype>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok, const char* what, const std::string& input) {
    if (!ok) {
        std::fprintf(stderr, "%s broken for a line of %zu bytes\n", what, input.size());
        std::abort();
    }
}

// Quotes a word so that splitting gives it back: backslashes before a quote and before
// the closing quote are doubled, and a quote is escaped.
std::string Quote(const std::string& word) {
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            out.append(slashes * 2 + 1, '\\');
        } else {
            out.append(slashes, '\\');
        }
        slashes = 0;
        out.push_back(c);
    }
    out.append(slashes * 2, '\\');
    out.push_back('"');
    return out;
}

bool HasWildcardOrNul(const std::string& s) {
    return s.find_first_of(std::string("*?\0", 3)) != std::string::npos;
}

void Exercise(const std::string& line) {
    using namespace qd::lha;
    const std::vector<std::string> words = SplitCommandLine(line);
    for (const std::string& w : words) {
        // A response file is read from disk; random names must not reach /dev or /proc.
        if (w.size() > 1 && w[0] == '@')
            return;
    }

    // Quoting every word and splitting again gives the same words.
    std::string requoted;
    for (const std::string& w : words)
        requoted += Quote(w) + " ";
    Check(SplitCommandLine(requoted) == words, "SplitCommandLine (round trip)", line);

    for (const bool hasVerb : {true, false}) {
        Command cmd;
        int error = 0;
        std::string message;
        Check(ParseCommand(line, hasVerb, cmd, error, message), "ParseCommand (result)", line);
        Check(hasVerb || cmd.verb.empty(), "ParseCommand (verb)", line);
        for (char c : cmd.verb)
            Check(!std::isupper(static_cast<unsigned char>(c)), "ParseCommand (verb case)", line);
        Check(cmd.files.empty() || !cmd.archive.empty(), "ParseCommand (files)", line);
        Check(cmd.baseDir.empty() || cmd.baseDir.back() == '/', "ParseCommand (base)", line);
        for (const std::string& f : cmd.files)
            Check(!f.empty(), "ParseCommand (empty name)", line);
        for (const auto& [name, value] : cmd.switches)
            Check(!name.empty() && value >= 0 && value <= 1000000, "ParseCommand (switch)", line);
    }

    // A plain name matches itself, "*" matches everything, and no pattern loops.
    for (const std::string& w : words) {
        Check(MatchName("*", w), "MatchName (*)", line);
        if (!HasWildcardOrNul(w))
            Check(MatchName(w, w), "MatchName (itself)", line);
        for (const std::string& other : words)
            MatchName(w, other);
    }
}

} // namespace

#ifdef QD_UNLHA32_CMDLINE_FUZZ_PLAIN_DRIVER

int main(int argc, char** argv) {
    const std::vector<std::string> seeds = {
        "a -a1 -d1 -n1 \"/d/out.lzh\" \"/in/\" \"*.*\" ",
        "x -a1 -gm1 -jso1 -x1 -c1 \"C:\\\\a b.lzh\" \"/w/\" \"dir/*.txt\" ",
        "l -jx*.bak -w\"/tmp/work dir\" a.lzh",
        " \"a.lzh\" \"b\\\\\\\"c\" \"\" x?y",
        "u -jp0 -p -r2 arc \"\\\\\\\\server\\\\share\\\\\" f1 f2\tf3",
    };
    const std::string alphabet = " \t\"\\/-.*?@axlwjgp0123456789+\xe6\x97\xa5";
    return qd::fuzz::RunLineDriver(argc, argv, "unlha32 command-line fuzz driver", seeds, alphabet,
                                   Exercise);
}

#else

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Exercise(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}

#endif
