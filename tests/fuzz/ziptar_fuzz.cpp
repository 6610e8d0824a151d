// Random command lines for the zip and tar libraries' parsers and the name rules behind
// them. Built as a libFuzzer target (LLVMFuzzerTestOneInput), or with
// QD_FUZZ_PLAIN_DRIVER as a program that feeds random and mutated lines with a fixed
// seed: `ziptar_fuzz_driver <iterations>`.
#include "arccommon.h"
#include "morecmd.h"
#include "outtree.h"
#include "szcmd.h"
#include "tarcmd.h"
#include "zipcmd.h"

#include "line_driver.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok, const char* what, const std::string& input) {
    if (!ok) {
        std::fprintf(stderr, "%s broken for input of %zu bytes\n", what, input.size());
        std::abort();
    }
}

void Exercise(const std::string& line) {
    using namespace qd;
    std::string message;
    zipcmd::Command zc;
    zipcmd::ParseCommand(line, {"-d", "-f", "-x", "-t", "-l"}, zc, message);
    tar::Command tc;
    tar::ParseCommand(line, true, tc, message);
    tar::Command mem;
    tar::ParseCommand(line, false, mem, message);
    // Quotes only group: no word holds one, and only unquoted words become switches.
    std::vector<std::string> unquoted;
    for (const arc::Word& w : arc::SplitWords(line))
        if (!w.quoted)
            unquoted.push_back(w.text);
    for (const std::string& sw : zc.switches)
        Check(std::find(unquoted.begin(), unquoted.end(), sw) != unquoted.end(),
              "ParseCommand (quoted switch)", line);
    // The 7-Zip, CAB and RAR parsers (lines that would read a response file from disk
    // are left to the two above).
    bool readsFiles = false;
    for (const arc::Word& w : arc::SplitWords(line))
        readsFiles = readsFiles || (!w.text.empty() && w.text[0] == '@');
    if (!readsFiles) {
        sevenzip::Command sc;
        sevenzip::ParseCommand(line, sc, message);
        for (const char dirSwitch : {'\0', 'h'}) {
            arc::more::Command mc;
            arc::more::ParseCommand(line, true, mc, message, dirSwitch);
            // A switch is an unquoted word, or the one quoted folder switch ending in '/'.
            for (const std::string& sw : mc.switches)
                Check(
                    std::find(unquoted.begin(), unquoted.end(), sw) != unquoted.end() ||
                        (dirSwitch != 0 && sw.size() > 2 && sw[1] == dirSwitch && sw.back() == '/'),
                    "more::ParseCommand (quoted switch)", line);
        }
    }
    for (const arc::Word& w : arc::SplitWords(line)) {
        Check(w.text.find('"') == std::string::npos, "SplitWords (quote in a word)", line);
        // A name stored in an archive never leaves the folder it is extracted to.
        const std::string stored = arc::StoredName(w.text, false);
        Check(stored.empty() || stored[0] != '/', "StoredName (absolute)", line);
        std::vector<std::string> parts;
        std::string why;
        if (arc::SplitEntryName(stored, parts, why))
            for (const std::string& p : parts)
                Check(p != ".." && !p.empty(), "SplitEntryName", line);
        if (arc::SplitEntryName(w.text, parts, why))
            for (const std::string& p : parts)
                Check(p != ".." && !arc::HasControlCharacter(p), "SplitEntryName (given)", line);
        const std::string plain = arc::UnescapeZipName(w.text);
        Check(plain.size() <= w.text.size(), "UnescapeZipName", line);
        arc::MatchName(w.text, line);
    }
    char out[16];
    arc::CopyOutput(line, out, sizeof out);
    Check(out[sizeof out - 1] == 0 || std::string(out).size() < sizeof out, "CopyOutput", line);
}

} // namespace

#ifdef QD_FUZZ_PLAIN_DRIVER

int main(int argc, char** argv) {
    const std::vector<std::string> seeds = {
        " -D  \"/d/b.zip\" \"/in/a.txt\" ",
        "-d -D -q -o  \"a.zip\" \"[-]x[[]1].txt\" \"@list\" ",
        "-x -o --i -j  \"/a.zip\" \"/out/\" \"*.bin\" ",
        "-A /tmp/a b.EXE",
        "c --check-all-path=1 --use-directory=1 -z9  -f \"/d/b.tgz\" -o \"/w/\" \"f\" ",
        "x -B -f \"a.tar.bz2\" \"..\\\\..\\\\x\" \"\\\"q\\\"\" ",
        "u -ms=off -r- \"-w/w/\" \"-x!*.bak\" \"-o/o/\"  \"-x.7z\" \"-r\" \"back\\\" \"n\" ",
        "-a -r \"-h/work/\"  \"-h.cab\" \"/in/\" \"-x\" ",
    };
    const std::string alphabet = " \t\"\\/-.[]*?@!=zBfoAxdjhrmsu0123456789\xe6\x97\xa5";
    return qd::fuzz::RunLineDriver(argc, argv, "ziptar fuzz driver", seeds, alphabet, Exercise);
}

#else

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Exercise(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}

#endif
