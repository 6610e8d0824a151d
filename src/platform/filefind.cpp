/*
 * Lists a folder's entries whose names match a wildcard mask, giving each Windows-style
 * attributes, size and times, and also reads the attributes of one path and gets or sets the
 * working directory. FindFirst splits the path into folder and pattern, opens the folder into a
 * TFindState held by the TSearchRec, and calls NextMatch, which FindNext repeats. Each entry read
 * passes MatchesMask, then AttributesOf, then the record's exclude mask. FindClose, or a new
 * FindFirst on the same record, drops the state, and the folder closes when the last record
 * sharing it lets go.
 */
#include "platform/filefind.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/datetime.h"

namespace qd {

// Owns the open directory stream, which is closed on destruction; folder builds each entry's full
// path and pattern is tested against each name.
struct TFindState {
    DIR* dir = nullptr;
    std::string folder;
    std::string pattern;
    ~TFindState() {
        if (dir)
            ::closedir(dir);
    }
};

namespace {

std::u32string Decode(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Sequence length from the lead byte: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; 0
        // marks a byte that cannot start one, and a sequence cut off by the end of the string
        // takes the same stray path.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out += static_cast<char32_t>(0xDC00 + c); // a stray byte stands for itself
            ++i;
            continue;
        }
        // 0x7F >> len keeps the payload bits of the lead byte: 0x1F for 2 bytes, 0x0F for 3, 0x07
        // for 4.
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            // Each following byte must be 10xxxxxx; otherwise only the lead byte is emitted as a
            // stray and decoding resumes at the very next byte.
            if ((cc >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += static_cast<char32_t>(0xDC00 + c);
            ++i;
            continue;
        }
        out += cp;
        i += static_cast<size_t>(len);
    }
    return out;
}

// Folds ASCII capitals only, so other letters must match exactly.
char32_t Fold(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

// '?' takes any one character; on a mismatch after a '*', the star is retried covering one more
// name character. Tracing "a.b.txt" against "*.txt": '.' fails at 'a', matches at index 1 then
// fails on 'b', and succeeds from index 3.
bool Match(const std::u32string& n, size_t ni, const std::u32string& m, size_t mi) {
    // Iterative '*' matching with one backtrack point.
    size_t starM = std::u32string::npos, starN = 0;
    while (ni < n.size()) {
        if (mi < m.size() && (m[mi] == U'?' || Fold(m[mi]) == Fold(n[ni]))) {
            ++ni;
            ++mi;
        } else if (mi < m.size() && m[mi] == U'*') {
            starM = mi++;
            starN = ni;
        } else if (starM != std::u32string::npos) {
            mi = starM + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest, so "abc*" matches "abc".
    while (mi < m.size() && m[mi] == U'*')
        ++mi;
    return mi == m.size();
}

// lstat comes first so that a link itself is seen, then stat follows it; out gets the target's
// stat, or the link's own when the target is missing.
DWORD AttributesOf(const std::string& path, const std::string& name, struct stat* out) {
    struct stat lst, st;
    if (::lstat(path.c_str(), &lst) != 0)
        return INVALID_FILE_ATTRIBUTES;
    DWORD attr = 0;
    const bool link = S_ISLNK(lst.st_mode);
    if (link) {
        attr |= faSymLink;
        if (::stat(path.c_str(), &st) != 0)
            st = lst; // a dangling link: neither file nor folder
    } else {
        st = lst;
    }
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else if (S_ISREG(st.st_mode))
        attr |= faArchive;
    else
        attr |= faSysFile;
    // GetFileAttributes passes an empty name for "." and "..", so those are not hidden there.
    if (!name.empty() && name[0] == '.')
        attr |= faHidden;
    if (::access(path.c_str(), W_OK) != 0)
        attr |= faReadOnly;
    if (out)
        *out = st;
    return attr;
}

FILETIME TimeOf(const struct timespec& ts) {
    return UnixTimeToFileTime(ts.tv_sec, ts.tv_nsec);
}

int NextMatch(TSearchRec& rec) {
    TFindState* s = rec.State.get();
    if (!s || !s->dir)
        return ERROR_NO_MORE_FILES;
    while (struct dirent* e = ::readdir(s->dir)) {
        const std::string name = e->d_name;
        if (!MatchesMask(name, s->pattern))
            continue;
        // Avoids "//x" when searching the root.
        const std::string full = s->folder == "/" ? "/" + name : s->folder + "/" + name;
        struct stat st;
        const DWORD attr = AttributesOf(full, name, &st);
        // An entry gone since readdir fails lstat and is skipped, as is one with an excluded
        // attribute; readdir also yields "." and "..", which are hidden directories and so are
        // skipped unless both faHidden and faDirectory were asked for.
        if (attr == INVALID_FILE_ATTRIBUTES || (attr & rec.ExcludeAttr))
            continue;
        rec.Name = name;
        rec.ShortName.clear();
        rec.Attr = attr;
        // Only regular files and links to them report a size; everything else gives 0.
        rec.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
        rec.LastWriteTime = TimeOf(st.st_mtim);
        rec.LastAccessTime = TimeOf(st.st_atim);
        // No birth time through stat: the last change of the contents stands in.
        rec.CreationTime = rec.LastWriteTime;
        return 0;
    }
    return ERROR_NO_MORE_FILES;
}

} // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
    const std::u32string n = Decode(name), m = Decode(mask);
    if (Match(n, 0, m, 0))
        return true;
    // A trailing ".*" also matches a name without an extension ("*.*", "a.*").
    if (m.size() >= 2 && m[m.size() - 2] == U'.' && m.back() == U'*' &&
        name.find('.') == std::string::npos)
        return Match(n, 0, m.substr(0, m.size() - 2), 0);
    return false;
}

int FindFirst(const std::string& path, DWORD attr, TSearchRec& rec) {
    FindClose(rec);
    const size_t slash = path.rfind('/');
    auto state = std::make_shared<TFindState>();
    if (slash == std::string::npos) {
        state->folder.assign(1, '.');
        state->pattern = path;
    } else {
        state->folder.assign(path, 0, slash == 0 ? 1 : slash);
        state->pattern.assign(path, slash + 1, std::string::npos);
    }
    if (state->pattern.empty())
        return ERROR_FILE_NOT_FOUND;
    state->dir = ::opendir(state->folder.c_str());
    if (!state->dir)
        return ERROR_PATH_NOT_FOUND;
    // Each of these four bits missing from attr becomes excluded, while read-only, archive and
    // link never are. Example: attr faArchive (0x20) gives 0x1E, leaving only visible regular
    // files; faAnyFile gives 0.
    rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    rec.State = std::move(state);
    const int r = NextMatch(rec);
    // No match at all reads as ERROR_FILE_NOT_FOUND and releases the folder at once.
    if (r != 0) {
        FindClose(rec);
        return ERROR_FILE_NOT_FOUND;
    }
    return 0;
}

int FindNext(TSearchRec& rec) {
    return NextMatch(rec);
}

void FindClose(TSearchRec& rec) {
    rec.State.reset();
}

DWORD GetFileAttributes(const std::string& path) {
    if (path.empty())
        return INVALID_FILE_ATTRIBUTES;
    std::string trimmed = path;
    // Trailing slashes go so that the last component is the name; a lone "/" stays.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    return AttributesOf(trimmed, name == "." || name == ".." ? std::string() : name, nullptr);
}

std::string GetCurrentDirectory() {
    std::vector<char> buf(PATH_MAX);
    // getcwd fails with ERANGE when the buffer is short, so the buffer doubles and the call
    // retries; any other error gives an empty string.
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE)
            return "";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool SetCurrentDirectory(const std::string& dir) {
    return !dir.empty() && ::chdir(dir.c_str()) == 0;
}

} // namespace qd
