/*
 * Splits a command line into words and sorts them, left to right, into a Command: the optional
 * verb, the switches, the archive, an optional base folder, and the file words. UnknownSwitch then
 * checks the collected switches against an accepted list, where a trailing '*' matches any switch
 * that starts the same way.
 */
#include "morecmd.h"

#include <algorithm>

namespace qd::arc::more {

bool Command::Has(const std::string& s) const {
    return std::find(switches.begin(), switches.end(), s) != switches.end();
}

int ParseCommand(const std::string& line, bool hasVerb, Command& cmd, std::string& message,
                 char quotedDirSwitch) {
    const std::vector<Word> words = SplitWords(line);
    size_t i = 0;
    if (hasVerb && i < words.size())
        cmd.verb = words[i++].text;
    for (; i < words.size(); ++i) {
        const Word& w = words[i];
        const std::string& t = w.text;
        if (t.empty())
            continue;
        if (t[0] != '-')
            break;
        // A quoted word that starts with '-' ends the switches unless it is the quoted folder
        // switch. With quotedDirSwitch 'h', the word -h/w/ is kept, while -h alone (size 2) is
        // not.
        if (w.quoted &&
            !(quotedDirSwitch != 0 && t.size() > 2 && t[1] == quotedDirSwitch && t.back() == '/'))
            break;
        cmd.switches.push_back(t);
    }
    if (i < words.size())
        cmd.archive = words[i++].text;
    // Only a word longer than one character that ends in '/' becomes the folder, so a lone "/" is
    // left for AddFileWord. The loop strips trailing slashes but never the last character.
    if (i < words.size() && words[i].text.size() > 1 && words[i].text.back() == '/') {
        cmd.dir = words[i++].text;
        while (cmd.dir.size() > 1 && cmd.dir.back() == '/')
            cmd.dir.pop_back();
    }
    // The first nonzero result from AddFileWord ends the parse at once and is returned.
    for (; i < words.size(); ++i)
        if (int rc = AddFileWord(words[i], cmd.dir, cmd.files, message))
            return rc;
    return 0;
}

std::string UnknownSwitch(const Command& cmd, const std::vector<std::string>& known) {
    for (const std::string& s : cmd.switches) {
        bool ok = false;
        for (const std::string& k : known)
            ok = ok || s == k ||
                 (!k.empty() && k.back() == '*' &&
                  s.compare(0, k.size() - 1, k, 0, k.size() - 1) == 0);
        if (!ok)
            return s;
    }
    return "";
}

} // namespace qd::arc::more
