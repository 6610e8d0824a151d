// Random command lines for the LHA library's parser: word splitting, switches, the
// archive, base folder and file names, and the wildcard match used on them. Built as a
// libFuzzer target (LLVMFuzzerTestOneInput), or with QD_FUZZ_PLAIN_DRIVER as a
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

// Quotes a word so that splitting gives it back: a word never holds a double quote, and
// a backslash is an ordinary character, so quotes around it are enough.
std::string Quote(const std::string& word) {
    return "\"" + word + "\"";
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

    // No word holds a double quote; quoting every word and splitting again gives the same
    // words, whatever backslashes they end in.
    std::string requoted;
    for (const std::string& w : words) {
        Check(w.find('"') == std::string::npos, "SplitCommandLine (quote in a word)", line);
        requoted += Quote(w) + " ";
    }
    Check(SplitCommandLine(requoted) == words, "SplitCommandLine (round trip)", line);

    for (const bool hasVerb : {true, false}) {
        Command cmd;
        int error = 0;
        std::string message;
        // A refused line always says why, with the library's error code.
        if (!ParseCommand(line, hasVerb, cmd, error, message)) {
            Check(error != 0 && !message.empty(), "ParseCommand (refusal)", line);
            continue;
        }
        Check(hasVerb || cmd.verb.empty(), "ParseCommand (verb)", line);
        for (char c : cmd.verb)
            Check(!std::isupper(static_cast<unsigned char>(c)), "ParseCommand (verb case)", line);
        Check(cmd.files.empty() || !cmd.archive.empty(), "ParseCommand (files)", line);
        Check(cmd.baseDir.empty() || cmd.baseDir.back() == '/', "ParseCommand (base)", line);
        for (const std::string& f : cmd.files)
            Check(!f.empty(), "ParseCommand (empty name)", line);
        // Every name quoted after the archive comes back as a name, never as a switch.
        if (!cmd.archive.empty()) {
            Command again;
            std::string tail;
            for (const std::string& f : cmd.files)
                if (f[0] != '@')
                    tail += " " + Quote(f);
            if (ParseCommand("l " + Quote(cmd.archive) + " \"/b/\"" + tail, true, again, error,
                             message)) {
                size_t n = 0;
                for (const std::string& f : cmd.files)
                    n += f[0] != '@';
                Check(again.files.size() == n && again.switches.empty(),
                      "ParseCommand (quoted names stay names)", line);
            }
        }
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

#ifdef QD_FUZZ_PLAIN_DRIVER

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
