/*
 * Parses the CAB and RAR command lines into a Command: an optional verb, leading '-' switches, the
 * archive, an optional base folder and the file names. It splits the line with SplitWords and
 * hands each remaining word to AddFileWord. A non-zero result from AddFileWord stops the parse and
 * is returned.
 */
#include "morecmd.h"

#include <algorithm>

namespace qd::arc::more {

bool Command::Has(const std::string& s) const {
    return std::find(switches.begin(), switches.end(), s) != switches.end();
}

int ParseCommand(const std::string& line, bool hasVerb, Command& cmd, std::string& message) {
    const std::vector<Word> words = SplitWords(line);
    size_t i = 0;
    if (hasVerb && i < words.size())
        cmd.verb = words[i++].text;
    for (; i < words.size(); ++i) {
        const std::string& t = words[i].text;
        if (t.empty())
            continue;
        // The first word that does not start with '-' ends the switches and becomes the archive.
        if (t[0] != '-')
            break;
        cmd.switches.push_back(t);
    }
    if (i < words.size())
        cmd.archive = words[i++].text;
    // A folder word must be longer than "/". Trailing slashes are trimmed down to one character at
    // least, so "out//" becomes "out".
    if (i < words.size() && words[i].text.size() > 1 && words[i].text.back() == '/') {
        cmd.dir = words[i++].text;
        while (cmd.dir.size() > 1 && cmd.dir.back() == '/')
            cmd.dir.pop_back();
    }
    for (; i < words.size(); ++i) {
        const std::string& t = words[i].text;
        if (int rc = AddFileWord(t, cmd.files, message))
            return rc;
    }
    return 0;
}

} // namespace qd::arc::more
