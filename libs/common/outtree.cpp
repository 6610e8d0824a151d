/*
 * Puts extracted entries below one root folder without writing or linking outside it.
 * SplitEntryName splits and screens each entry name. OutputTree then walks every path from a
 * descriptor of the root with openat and O_NOFOLLOW (OpenFolder), so a link or a non-folder on the
 * way throws OutError. Files are written under a random temporary name and renamed into place by
 * PlaceAt, and PlaceLink makes links the same way. Before a symbolic link is made, Resolve follows
 * its target through the links already in the tree, and made_ records the files this tree wrote so
 * that MakeHardLink writes only into those.
 */
#include "outtree.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace qd::arc {

namespace {

// Resolve stops with "too many links" once the shared hop count passes this, which also ends a
// cycle such as a -> b, b -> a.
constexpr int kMaxLinkHops = 40; // as the kernel's own limit on links in one path

std::string ErrnoText() {
    return std::strerror(errno);
}

} // namespace

// A count larger than parts.size() is clamped, so any count from parts.size() upward gives the
// same text, and a count of 0 gives "".
std::string JoinParts(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    return out;
}

// Every separator closes a piece, even at the start or end, so n separators give n+1 pieces: ""
// gives one empty piece, and "/a" gives "", "a".
std::vector<std::string> SplitAtSeparators(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '/' || c == '\\') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    out.push_back(cur);
    return out;
}

bool HasControlCharacter(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast to unsigned keeps bytes of 0x80 and above from being negative, which would
        // wrongly match c < 0x20.
        const auto c = static_cast<uint8_t>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        // U+0080..U+009F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
            static_cast<uint8_t>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

namespace {

// What a refusal of a stored path says, for each of the checks every path passes first.
struct PathRefusals {
    const char* empty;
    const char* control;
    const char* absolute;
};

// An entry name or link target is refused when it is empty, holds a control character
// or is absolute: true, with `why` set from `words`, when it is.
bool Refused(const std::string& path, const PathRefusals& words, std::string& why) {
    if (path.empty()) {
        why = words.empty;
        return true;
    }
    if (HasControlCharacter(path)) {
        why = words.control;
        return true;
    }
    // A leading '\' also counts as absolute, because SplitAtSeparators treats it as a separator
    // too.
    if (path[0] == '/' || path[0] == '\\') {
        why = words.absolute;
        return true;
    }
    return false;
}

} // namespace

bool SplitEntryName(const std::string& name, std::vector<std::string>& parts, std::string& why) {
    parts.clear();
    // Every refusal leaves parts empty, since parts is cleared before the checks and again on
    // "..".
    if (Refused(name, {"empty name", "control character in the name", "absolute name"}, why))
        return false;
    // For example, "a/./b//c" gives a, b, c, while "a/../b" is refused as a whole even though it
    // would end up inside the folder.
    for (const std::string& p : SplitAtSeparators(name)) {
        if (p == "..") {
            parts.clear();
            why = "name leaves the folder";
            return false;
        }
        if (!p.empty() && p != ".")
            parts.push_back(p);
    }
    return true;
}

std::string PrintableName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<uint8_t>(name[i]);
        // A C2 byte followed by 0x80..0x9F is one C1 control in UTF-8, so both bytes become a
        // single '?' and the loop skips the second. Every other byte maps to one byte, so "a\x01b"
        // gives "a?b".
        if (c == 0xC2 && i + 1 < name.size() && HasControlCharacter(name.substr(i, 2))) {
            out += '?';
            ++i;
        } else {
            out += (c < 0x20 || c == 0x7F) ? '?' : name[i];
        }
    }
    return out;
}

mode_t CurrentUmask() {
    // Linux reports it in /proc without the race of setting and restoring it.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    // Without /proc or without that line, the umask is read by setting and restoring it, which
    // briefly changes it for the whole process.
    const mode_t m = umask(022);
    umask(m);
    return m;
}

mode_t ExtractedMode(uint32_t entryMode) {
    // For example, entry mode 0666 with umask 0 gives 0666, and clearing S_IWOTH leaves 0664.
    // Entry 04777 with umask 022 gives 0755, because the set-id bits are masked off first. /proc
    // is read again on every call.
    return static_cast<mode_t>(entryMode & 0777) & ~CurrentUmask() & ~static_cast<mode_t>(S_IWOTH);
}

OutputTree::Fd& OutputTree::Fd::operator=(Fd&& o) noexcept {
    // The descriptor held before is closed before o's is taken, and o is left at -1 so that its
    // destructor closes nothing. Self-assignment does nothing.
    if (this != &o) {
        if (fd >= 0)
            close(fd);
        fd = o.fd;
        o.fd = -1;
    }
    return *this;
}

OutputTree::Fd::~Fd() {
    if (fd >= 0)
        close(fd);
}

OutputTree::OutputTree(const std::string& root) : root_(root.empty() ? "." : root) {
    // Trailing slashes are stripped, but a root of "/" stays as it is.
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
    // The generator only feeds TempName.
    rng_.seed(std::random_device{}());
    // The folder the caller names may itself be reached through links: it is the caller's
    // choice. Only what lies below it is guarded.
    std::string cur = root_[0] == '/' ? "/" : "";
    // The folders are made one by one, as for "out/a" first "out" and then "out/a". An existing
    // one (EEXIST) is accepted, and "." or ".." is only appended to the path, not made.
    for (const std::string& p : SplitAtSeparators(root_)) {
        if (p.empty())
            continue;
        if (!cur.empty() && cur.back() != '/')
            cur += '/';
        cur += p;
        if (p == "." || p == "..")
            continue;
        if (mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST)
            throw OutError{kOutMakeDirectory,
                           "Cannot create the folder " + cur + ": " + ErrnoText()};
    }
    // rootFd_ is the anchor every later openat walks from, so each entry lands in this opened
    // folder even if the root's path changes afterwards.
    rootFd_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0)
        throw OutError{kOutMakeDirectory, "Cannot open the folder " + root_ + ": " + ErrnoText()};
}

OutputTree::~OutputTree() {
    if (rootFd_ >= 0)
        close(rootFd_);
}

std::string OutputTree::PathOf(const std::vector<std::string>& parts) const {
    // With root "/" this gives "/a/b" rather than "//a/b", and empty parts give the root followed
    // by "/".
    return (root_ == "/" ? "" : root_) + "/" + JoinParts(parts, parts.size());
}

OutputTree::Fd OutputTree::OpenFolder(const std::vector<std::string>& parts, size_t count,
                                      bool create) {
    // The walk runs on a duplicate of rootFd_, so replacing or closing cur never closes the root.
    Fd cur(fcntl(rootFd_, F_DUPFD_CLOEXEC, 0));
    if (cur.fd < 0)
        throw OutError{kOutCannotWrite, "Cannot open the folder " + root_ + ": " + ErrnoText()};
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = parts[i];
        // After mkdirat the open is tried again. A name still missing on the third open falls
        // through to the checks below, as does any error other than ENOENT on the first.
        for (int attempt = 0;; ++attempt) {
            const int fd =
                openat(cur.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                cur = Fd(fd);
                break;
            }
            const int err = errno;
            struct stat st {};
            if (err == ENOENT) {
                // Without create, a missing folder is not an error: the empty Fd (-1) tells the
                // caller that nothing is there.
                if (!create)
                    return Fd();
                // EEXIST is accepted because something may have appeared in between, and the next
                // open checks what it is.
                if (mkdirat(cur.fd, name.c_str(), 0777) != 0 && errno != EEXIST)
                    throw OutError{kOutMakeDirectory,
                                   "Cannot create the folder " +
                                       PathOf({parts.begin(), parts.begin() + i + 1}) + ": " +
                                       ErrnoText()};
                if (attempt < 2)
                    continue;
            }
            const std::string at = PathOf({parts.begin(), parts.begin() + i + 1});
            // The failed open does not say what stands there, so an lstat of the name tells a link
            // (refused as unsafe) from a non-folder. The message keeps the errno of the open.
            if (fstatat(cur.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                throw OutError{kOutMakeDirectory,
                               "Cannot open the folder " + at + ": " + std::strerror(err)};
            if (S_ISLNK(st.st_mode))
                throw OutError{kOutUnsafeName, "Refused: the path goes through the link " + at};
            if (!S_ISDIR(st.st_mode))
                throw OutError{kOutMakeDirectory, "Not a folder: " + at};
            throw OutError{kOutMakeDirectory,
                           "Cannot open the folder " + at + ": " + std::strerror(err)};
        }
    }
    return cur;
}

bool OutputTree::Lookup(const std::vector<std::string>& parts, struct stat& st) {
    // With no parts, this describes the root itself through its descriptor.
    if (parts.empty())
        return fstat(rootFd_, &st) == 0;
    // OpenFolder throws when a folder on the way is a link or not a folder, while a missing folder
    // returns false here.
    Fd dir = OpenFolder(parts, parts.size() - 1, false);
    if (dir.fd < 0)
        return false;
    return fstatat(dir.fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void OutputTree::MakeFolders(const std::vector<std::string>& parts, size_t count) {
    OpenFolder(parts, count, true);
}

std::string OutputTree::TempName() {
    char buf[32];
    // This gives 48 random bits as 12 hex digits after a leading dot. A taken name is handled by
    // the O_EXCL open in WriteFile and by the EEXIST retry in PlaceLink.
    std::snprintf(buf, sizeof buf, ".qdx-%012llx",
                  static_cast<unsigned long long>(rng_() & 0xFFFFFFFFFFFFull));
    return buf;
}

void OutputTree::PlaceAt(int dirFd, const std::string& temp, const std::string& leaf, bool replace,
                         const std::string& rel) {
    int rc;
    if (replace) {
        // renameat replaces whatever file or link is at leaf in one step, so a link there is
        // replaced and never written through.
        rc = renameat(dirFd, temp.c_str(), dirFd, leaf.c_str());
    } else {
        // RENAME_NOREPLACE fails with EEXIST when something is already at leaf.
        rc = renameat2(dirFd, temp.c_str(), dirFd, leaf.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) {
            // A file system without the flag: a new name for the file fails when one is
            // already there.
            rc = linkat(dirFd, temp.c_str(), dirFd, leaf.c_str(), 0);
            if (rc == 0)
                unlinkat(dirFd, temp.c_str(), 0);
        }
    }
    // On any failure the temporary is removed, and EEXIST is reported as the name being taken.
    if (rc != 0) {
        const std::string why = errno == EEXIST ? "it is already there" : ErrnoText();
        unlinkat(dirFd, temp.c_str(), 0);
        throw OutError{kOutCannotWrite, "Cannot create " + rel + ": " + why};
    }
}

void OutputTree::WriteFile(const std::vector<std::string>& parts, uint32_t mode, int64_t mtime,
                           bool replace, const FileFiller& fill) {
    if (parts.empty())
        throw OutError{kOutUnsafeName, "Refused: no name"};
    const std::string rel = JoinParts(parts, parts.size());
    Fd dir = OpenFolder(parts, parts.size() - 1, true);
    std::string temp;
    int fd = -1;
    // Up to 100 random names are tried: only EEXIST moves on to the next name, and any other open
    // error ends the attempt at once.
    for (int i = 0; i < 100 && fd < 0; ++i) {
        temp = TempName();
        // O_EXCL and O_NOFOLLOW mean that no existing file or link at the temporary name is ever
        // opened, and mode 0600 keeps the file private until fchmod.
        fd = openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
        if (fd < 0 && errno != EEXIST)
            throw OutError{kOutCannotWrite, "Cannot create " + rel + ": " + ErrnoText()};
    }
    if (fd < 0)
        throw OutError{kOutCannotWrite, "Cannot create " + rel + ": no free temporary name"};
    // The file is stat'ed after it is filled, so made_ records the device and inode of the file
    // that is moved into place.
    struct stat st {};
    try {
        fill(fd);
        // The access and modification times both get mtime, in whole seconds.
        const struct timespec times[2] = {{static_cast<time_t>(mtime), 0},
                                          {static_cast<time_t>(mtime), 0}};
        if (fchmod(fd, ExtractedMode(mode)) != 0 || futimens(fd, times) != 0 || fstat(fd, &st) != 0)
            throw OutError{kOutCannotWrite, "Cannot write " + rel + ": " + ErrnoText()};
        // The result of close is checked too, and fd is set to -1 first so the catch below does
        // not close it a second time.
        const int rc = close(fd);
        fd = -1;
        if (rc != 0)
            throw OutError{kOutCannotWrite, "Cannot write " + rel + ": " + ErrnoText()};
    } catch (...) {
        if (fd >= 0)
            close(fd);
        unlinkat(dir.fd, temp.c_str(), 0);
        throw;
    }
    PlaceAt(dir.fd, temp, parts.back(), replace, rel);
    // The file is recorded only after PlaceAt succeeds, since MakeHardLink writes only into files
    // listed in made_.
    made_.insert({st.st_dev, st.st_ino});
}

bool OutputTree::Resolve(std::vector<std::string>& cur, const std::string& text, int& hops,
                         bool& missing, std::string& why) {
    // `cur` is a real folder below the root (no link in it). A ".." is only taken while
    // everything before it in this text was a real folder: after a followed link, or a
    // name that is not there yet, what ".." means could change with a later entry.
    bool followed = false;
    for (const std::string& c : SplitAtSeparators(text)) {
        if (c.empty() || c == ".")
            continue;
        if (c == "..") {
            if (followed || missing) {
                why = "the target steps back over a link or a name not yet there";
                return false;
            }
            if (cur.empty()) {
                why = "the target leaves the folder";
                return false;
            }
            cur.pop_back();
            continue;
        }
        cur.push_back(c);
        // Once a name is missing, later names are only appended and not looked up, because there
        // is nothing on disk to check yet.
        if (missing)
            continue;
        struct stat st {};
        bool there = false;
        try {
            there = Lookup(cur, st);
        } catch (const OutError&) {
            // Only reached through a link of `cur`, which cannot be: report it unsafe.
            why = "the target goes through a link";
            return false;
        }
        // A regular file or other non-folder counts as missing: later names are not looked up, and
        // a later ".." is refused.
        if (!there || (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))) {
            missing = true;
            continue;
        }
        if (S_ISDIR(st.st_mode))
            continue;
        // A link already in the folder: follow it from its own folder.
        if (++hops > kMaxLinkHops) {
            why = "too many links";
            return false;
        }
        // The link is read from its own folder, and its target is resolved from there by the
        // recursive call. For example, cur [a, l] with l -> "../b" pops l, then ".." leaves [] and
        // b gives [b]. The hop count and missing are shared across the recursion, while followed
        // is local to each call.
        Fd dir = OpenFolder(cur, cur.size() - 1, false);
        std::string target(PATH_MAX, '\0');
        const ssize_t n =
            dir.fd < 0 ? -1 : readlinkat(dir.fd, cur.back().c_str(), target.data(), PATH_MAX);
        if (n <= 0) {
            why = "a link on the way cannot be read";
            return false;
        }
        target.resize(static_cast<size_t>(n));
        if (target[0] == '/') {
            why = "the target goes through a link to an absolute path";
            return false;
        }
        cur.pop_back();
        if (!Resolve(cur, target, hops, missing, why))
            return false;
        followed = true;
    }
    return true;
}

bool OutputTree::LinkStaysInside(const std::vector<std::string>& parts, const std::string& target,
                                 std::string& why) {
    if (Refused(target,
                {"empty link target", "control character in the link target",
                 "link to an absolute path"},
                why))
        return false;
    if (target.find('\\') != std::string::npos) {
        // Read as a separator for names but not by the system in links: refused rather
        // than checked one way and followed another.
        why = "backslash in the link target";
        return false;
    }
    // Resolution starts in the link's own folder, which is parts without the last name. A link
    // a/b/l with target "../x" starts at [a, b] and ends at [a, x].
    std::vector<std::string> cur(parts.begin(), parts.empty() ? parts.begin() : parts.end() - 1);
    int hops = 0;
    bool missing = false;
    return Resolve(cur, target, hops, missing, why);
}

void OutputTree::MakeSymlink(const std::vector<std::string>& parts, const std::string& target,
                             bool replace) {
    if (parts.empty())
        throw OutError{kOutUnsafeName, "Refused: no name"};
    const std::string rel = JoinParts(parts, parts.size());
    // The folders are made first so that Resolve can look them up, and the check runs before
    // anything is made at the link's name.
    MakeFolders(parts, parts.size() - 1);
    std::string why;
    if (!LinkStaysInside(parts, target, why))
        throw OutError{kOutUnsafeName, "Refused (" + why + "): " + rel + " -> " + target};
    // The folder is opened again after the check, and symlinkat makes the link relative to that
    // descriptor.
    Fd dir = OpenFolder(parts, parts.size() - 1, true);
    PlaceLink(
        dir.fd, parts.back(), replace, rel, "Cannot create the link " + rel,
        [&](const std::string& name) { return symlinkat(target.c_str(), dir.fd, name.c_str()); });
}

void OutputTree::MakeHardLink(const std::vector<std::string>& parts,
                              const std::vector<std::string>& targetParts, bool replace,
                              const FileFiller* fill) {
    if (parts.empty() || targetParts.empty())
        throw OutError{kOutUnsafeName, "Refused: no name"};
    const std::string rel = JoinParts(parts, parts.size());
    // The target's folder is opened without create. A missing folder, a missing name, or anything
    // but a regular file at the target throws kOutCannotWrite.
    Fd tdir = OpenFolder(targetParts, targetParts.size() - 1, false);
    struct stat ts {};
    if (tdir.fd < 0 ||
        fstatat(tdir.fd, targetParts.back().c_str(), &ts, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(ts.st_mode))
        throw OutError{kOutCannotWrite, "Cannot link " + rel + ": no file " +
                                            JoinParts(targetParts, targetParts.size())};
    const bool ours = made_.count({ts.st_dev, ts.st_ino}) != 0;
    if (fill != nullptr && !ours) {
        // Never write into a file this extraction did not make: it may have other names
        // outside the folder. The entry becomes a file of its own.
        WriteFile(parts, ts.st_mode, ts.st_mtime, replace, *fill);
        return;
    }
    if (fill != nullptr) {
        const char* leaf = targetParts.back().c_str();
        // The file is opened without O_TRUNC, and it is truncated only after fstat shows the same
        // device and inode as before, so a file swapped in between is not emptied.
        int fd = openat(tdir.fd, leaf, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == EACCES &&
            fchmodat(tdir.fd, leaf, S_IRUSR | S_IWUSR, AT_SYMLINK_NOFOLLOW) == 0) {
            // A read-only file made by this extraction: writable for the moment of writing.
            fd = openat(tdir.fd, leaf, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0)
                fchmod(fd, ts.st_mode & 07777);
        }
        struct stat now {};
        if (fd < 0 || fstat(fd, &now) != 0 || now.st_dev != ts.st_dev || now.st_ino != ts.st_ino ||
            ftruncate(fd, 0) != 0) {
            if (fd >= 0)
                close(fd);
            throw OutError{kOutCannotWrite, "Cannot write " + rel + ": " + ErrnoText()};
        }
        try {
            (*fill)(fd);
        } catch (...) {
            close(fd);
            throw;
        }
        // The access and modification times are set back to the ones the target had before the
        // write.
        const struct timespec times[2] = {ts.st_atim, ts.st_mtim};
        futimens(fd, times);
        if (close(fd) != 0)
            throw OutError{kOutCannotWrite, "Cannot write " + rel + ": " + ErrnoText()};
    }
    // Both folders were reached without links, and linkat does not follow a link at the
    // old name.
    Fd dir = OpenFolder(parts, parts.size() - 1, true);
    PlaceLink(dir.fd, parts.back(), replace, rel, "Cannot link " + rel,
              [&](const std::string& name) {
                  return linkat(tdir.fd, targetParts.back().c_str(), dir.fd, name.c_str(), 0);
              });
}

void OutputTree::PlaceLink(int dirFd, const std::string& name, bool replace, const std::string& rel,
                           const std::string& failure,
                           const std::function<int(const std::string&)>& make) {
    // Without replace, the link is made at name directly and fails when anything is already there,
    // so no temporary is needed.
    if (!replace) {
        if (make(name) != 0)
            throw OutError{kOutCannotWrite, failure + ": " + ErrnoText()};
        return;
    }
    std::string temp;
    int rc = -1;
    // With replace, up to 100 temporary names are tried, and only EEXIST moves on to another. The
    // loop ends with rc 0, or with the last error left in errno for the message.
    for (int i = 0; i < 100 && rc != 0; ++i) {
        temp = TempName();
        rc = make(temp);
        if (rc != 0 && errno != EEXIST)
            break;
    }
    if (rc != 0)
        throw OutError{kOutCannotWrite, failure + ": " + ErrnoText()};
    // PlaceAt renames the new link over name and removes the temporary if that fails.
    PlaceAt(dirFd, temp, name, true, rel);
}

} // namespace qd::arc
