/*
 * Parses the command lines the zip libraries receive into a Command and reads ZIP archives through
 * libzip. ParseCommand fills a caller's Command, or returns an error code with a message; Has,
 * Level and UnknownSwitch then query the switches it kept. ListZip and CheckZip both open the
 * archive through OpenRead, which checks that the path is a regular file before libzip opens it
 * read-only, and both discard the archive when they are done.
 */
#include "zipcmd.h"

#include "arcnames.h"

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>

namespace qd::zipcmd {

using namespace qd::arc;

bool Command::Has(const std::string& sw) const {
    return std::find(switches.begin(), switches.end(), sw) != switches.end();
}

// Only the second character is checked, since every switch ParseCommand stores begins with '-';
// for switches -9 -r -5 the result is 5.
int Command::Level() const {
    int level = -1;
    for (const std::string& s : switches)
        if (s.size() == 2 && s[1] >= '0' && s[1] <= '9')
            level = s[1] - '0';
    return level;
}

int ParseCommand(const std::string& line, const std::vector<std::string>& verbs, Command& cmd,
                 std::string& message) {
    // -A takes the rest of the line, unquoted, as the file to adjust.
    size_t start = line.find_first_not_of(" \t");
    // The test needs a space after the flag, so a bare -A goes on to ordinary word parsing.
    if (start != std::string::npos && line.compare(start, 3, "-A ") == 0) {
        cmd.verb = "-A";
        std::string rest = line.substr(start + 3);
        const size_t b = rest.find_first_not_of(" \t");
        const size_t e = rest.find_last_not_of(" \t\r\n");
        // Leading blanks and trailing blanks or line ends are dropped; a rest made only of spaces
        // and tabs leaves the path empty.
        cmd.adjustPath = b == std::string::npos ? "" : rest.substr(b, e - b + 1);
        if (cmd.adjustPath.empty()) {
            message = "No file for -A\n";
            return ARC_ERROR_NOT_FILENAME;
        }
        return 0;
    }
    bool afterArchive = false;
    for (const Word& w : SplitWords(line)) {
        const std::string& t = w.text;
        if (!w.quoted && t.size() > 1 && t[0] == '-') {
            // A listed verb counts only before the archive and only once; a later match, or an
            // unlisted word, is kept as a switch.
            if (cmd.verb.empty() && cmd.archive.empty() &&
                std::find(verbs.begin(), verbs.end(), t) != verbs.end())
                cmd.verb = t;
            else
                cmd.switches.push_back(t);
            continue;
        }
        // An empty word, such as quotes with nothing inside, is neither the archive nor a file.
        if (t.empty())
            continue;
        if (cmd.archive.empty()) {
            cmd.archive = t;
            afterArchive = true;
            continue;
        }
        if (TakeBaseFolder(t, afterArchive, cmd.baseDir))
            continue;
        // The name on the line is escaped: whether a file of that name exists is asked of
        // the name itself.
        if (t[0] == '@' && t.size() > 1 &&
            (!w.quoted || !NameExists(UnescapeZipName(t), cmd.baseDir))) {
            std::vector<std::string> names;
            // The name after '@' is used as it stands, escapes included; each name the file lists
            // is unescaped like a name on the line.
            if (!ReadResponseFile(t.substr(1), names)) {
                message = "Cannot read the response file " + t.substr(1) + "\n";
                return ARC_ERROR_RESPONSE_READ;
            }
            for (const std::string& n : names)
                cmd.files.push_back(UnescapeZipName(n));
            continue;
        }
        cmd.files.push_back(UnescapeZipName(t));
    }
    if (cmd.archive.empty()) {
        message = "No archive name\n";
        return ARC_ERROR_NOT_FILENAME;
    }
    return 0;
}

std::string UnknownSwitch(const Command& cmd, const std::vector<std::string>& known) {
    for (const std::string& s : cmd.switches)
        if (std::find(known.begin(), known.end(), s) == known.end())
            return s;
    return "";
}

namespace {

zip_t* OpenRead(const std::string& path, int flags, int& code) {
    struct stat st {};
    // A missing path, a folder or a device fails here as an open error, so such paths never yield
    // ARC_ERROR_NOT_ARC_FILE.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        code = ARC_ERROR_ARC_FILE_OPEN;
        return nullptr;
    }
    int err = 0;
    zip_t* z = zip_open(path.c_str(), flags | ZIP_RDONLY, &err);
    // Only libzip's open and read errors count as a failure to open; any other error, including a
    // failed ZIP_CHECKCONS, means the file is not an archive.
    code = z ? 0
             : (err == ZIP_ER_OPEN || err == ZIP_ER_READ ? ARC_ERROR_ARC_FILE_OPEN
                                                         : ARC_ERROR_NOT_ARC_FILE);
    return z;
}

} // namespace

std::string EntryName(zip_t* z, uint64_t index) {
    const char* raw = zip_get_name(z, index, ZIP_FL_ENC_RAW);
    return raw ? ZipCabName(raw) : "";
}

int ListZip(const std::string& path, std::vector<EntryMeta>& out) {
    int code = 0;
    zip_t* z = OpenRead(path, 0, code);
    if (!z)
        return code;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !st.name)
            continue;
        EntryMeta m;
        m.name = EntryName(z, static_cast<zip_uint64_t>(i));
        // A trailing '/' marks a folder; the slashes are then stripped, but a name that is a
        // single '/' is kept whole.
        m.isDir = !m.name.empty() && m.name.back() == '/';
        while (m.name.size() > 1 && m.name.back() == '/')
            m.name.pop_back();
        // Fields libzip does not mark as valid are reported as 0; any method other than store is
        // shown as deflate.
        m.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        m.packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        m.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        m.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
        m.method = st.comp_method == ZIP_CM_STORE ? "store" : "deflate";
        zip_uint8_t os = 0;
        zip_uint32_t attr = 0;
        // The Unix mode is in the high 16 bits of the external attributes; entries from other
        // systems keep whatever mode EntryMeta starts with.
        if (zip_file_get_external_attributes(z, static_cast<zip_uint64_t>(i), 0, &os, &attr) == 0 &&
            os == ZIP_OPSYS_UNIX)
            m.mode = attr >> 16;
        m.isLink = (m.mode & S_IFMT) == S_IFLNK;
        out.push_back(std::move(m));
    }
    zip_discard(z);
    return 0;
}

bool CheckZip(const std::string& path, bool full) {
    int code = 0;
    zip_t* z = OpenRead(path, ZIP_CHECKCONS, code);
    if (!z)
        return false;
    bool ok = true;
    if (full) {
        const zip_int64_t n = zip_get_num_entries(z, 0);
        char buf[65536];
        // Reading each entry to its end makes libzip decompress all of it; a negative count from
        // zip_fread marks the archive as damaged and ends the loop.
        for (zip_int64_t i = 0; i < n && ok; ++i) {
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
            if (!f) {
                ok = false;
                break;
            }
            zip_int64_t r;
            while ((r = zip_fread(f, buf, sizeof buf)) > 0) {
            }
            if (r < 0)
                ok = false;
            zip_fclose(f);
        }
    }
    zip_discard(z);
    return ok;
}

} // namespace qd::zipcmd
