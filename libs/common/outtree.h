// Writing extracted entries below one output folder, shared by every archiver library.
// Nothing is written and no link is made outside that folder: every path is walked one
// folder at a time with openat and O_NOFOLLOW from a descriptor of the output folder (a
// link on the way is refused, never followed), files are written to a temporary name and
// moved into place (whatever stood there, a link above all, is replaced and never written
// through), and a link's target is resolved through the links already in the folder
// before the link is made.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace qd::arc {

// Result codes of the common archiver interface that the output side gives.
enum : int {
    kOutUnsafeName = 0x8007,    // the name or link would leave the folder, or is malformed
    kOutMakeDirectory = 0x8012, // a folder cannot be made, or a file stands in its place
    kOutCannotWrite = 0x8013,   // the file or link cannot be written
};

struct OutError {
    int code;
    std::string message;
};

// The text between the separators '/' and '\', empty pieces kept: "a//b\\" gives
// "a", "", "b", "".
std::vector<std::string> SplitAtSeparators(const std::string& text);

// The first `count` parts joined with '/'.
std::string JoinParts(const std::vector<std::string>& parts, size_t count);

// The components of an entry name that may be extracted below a folder: '/' and '\'
// separate, empty and "." components are dropped. False (with the reason in `why`) for an
// absolute name, a ".." component, or a NUL or control character anywhere.
bool SplitEntryName(const std::string& name, std::vector<std::string>& parts, std::string& why);

// True when the text holds a NUL, a C0 or C1 control character or DEL.
bool HasControlCharacter(const std::string& text);

// The name for messages: control characters shown as '?'.
std::string PrintableName(const std::string& name);

// The process's umask, read without changing it.
mode_t CurrentUmask();

// The permission bits an extracted file gets: the entry's rwx bits less the umask, never
// writable by others, never set-id or sticky.
mode_t ExtractedMode(uint32_t entryMode);

// Receives a descriptor open for writing and fills it; throws to give up.
using FileFiller = std::function<void(int fd)>;

class OutputTree {
public:
    // Opens the output folder, making it (and the folders above it) when missing.
    // Throws OutError.
    explicit OutputTree(const std::string& root);
    ~OutputTree();
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;

    const std::string& Root() const { return root_; }
    // root/parts..., for messages and progress reports only.
    std::string PathOf(const std::vector<std::string>& parts) const;

    // What stands at parts (a link is not followed): false when nothing is there or a
    // folder on the way is missing. Throws OutError when the way goes through a link or
    // through something that is not a folder.
    bool Lookup(const std::vector<std::string>& parts, struct stat& st);

    // Makes the folders parts[0..count), refusing links and non-folders on the way.
    void MakeFolders(const std::vector<std::string>& parts, size_t count);

    // Writes a regular file at parts: `fill` writes a new temporary file beside it, then
    // it gets the mode (ExtractedMode) and modification time and is moved into place, over
    // whatever is there when `replace` is set (a folder excepted), and only when nothing
    // is there otherwise. A failure leaves nothing behind. Throws OutError, or whatever
    // `fill` throws.
    void WriteFile(const std::vector<std::string>& parts, uint32_t mode, int64_t mtime,
                   bool replace, const FileFiller& fill);

    // Makes a symbolic link at parts pointing at target, after checking that the target,
    // read from the link's folder and through the links already in this folder, stays
    // inside it. Throws OutError.
    void MakeSymlink(const std::vector<std::string>& parts, const std::string& target,
                     bool replace);

    // Makes parts a second name of the regular file at targetParts. With `fill` (an entry
    // that carries the data of all its names, as cpio archives store them) the data is
    // first written into that file when this tree made it during this extraction, and
    // otherwise into a file of its own at parts. Throws OutError.
    void MakeHardLink(const std::vector<std::string>& parts,
                      const std::vector<std::string>& targetParts, bool replace,
                      const FileFiller* fill);

    // True when a link at parts pointing at target would stay inside the folder now and
    // after any later entry (which is checked the same way). Read-only.
    bool LinkStaysInside(const std::vector<std::string>& parts, const std::string& target,
                         std::string& why);

private:
    struct Fd {
        int fd = -1;
        Fd() = default;
        explicit Fd(int f) : fd(f) {}
        Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
        Fd& operator=(Fd&& o) noexcept;
        Fd(const Fd&) = delete;
        Fd& operator=(const Fd&) = delete;
        ~Fd();
    };
    // The folder parts[0..count) opened step by step; fd -1 when one is missing and
    // `create` is false.
    Fd OpenFolder(const std::vector<std::string>& parts, size_t count, bool create);
    std::string TempName();
    void PlaceAt(int dirFd, const std::string& temp, const std::string& leaf, bool replace,
                 const std::string& rel);
    // Makes a link at `name` in the folder through `make` (0, or -1 with errno set). With
    // `replace` it is made under a fresh temporary name and moved over whatever stands at
    // `name`; a failure throws with `failure` as the start of its message.
    void PlaceLink(int dirFd, const std::string& name, bool replace, const std::string& rel,
                   const std::string& failure, const std::function<int(const std::string&)>& make);
    bool Resolve(std::vector<std::string>& cur, const std::string& text, int& hops, bool& missing,
                 std::string& why);

    std::string root_;
    int rootFd_ = -1;
    std::mt19937_64 rng_;
    std::set<std::pair<dev_t, ino_t>> made_; // regular files written by this tree
};

} // namespace qd::arc
