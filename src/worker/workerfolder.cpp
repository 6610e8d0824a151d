#include "worker/jobparts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <vector>

namespace qd {
namespace jobparts {

constexpr size_t kMaxNameLength = NAME_MAX;

// "." + the destination's name + "." + tag + ".XXXXXX", the name cut short (at a
// character's start) where the whole would be longer than a file system allows.
std::string TemporaryPattern(const std::string& destinationName, const char* tag) {
    const std::string suffix = std::string(".") + tag + "." + std::string(kUniqueLength, 'X');
    size_t keep = std::min(destinationName.size(), kMaxNameLength - 1 - suffix.size());
    // A UTF-8 character is at most four bytes: back off over at most three that follow
    // its first.
    for (int i = 0; i < 3 && keep < destinationName.size() &&
                    (static_cast<unsigned char>(destinationName[keep]) & 0xC0) == 0x80;
         ++i)
        --keep;
    return "." + destinationName.substr(0, keep) + suffix;
}

namespace {

// Removes a pack folder and the files in it (the new archive, and whatever temporary
// files an archiver left there).
void RemovePackFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// Removes the temporaries that dead runs left in a folder: the copy files and pack
// folders named as the worker names them, owned by this user. Only called while no
// other worker writes in the folder.
void RemoveLeftovers(int dirFd, const std::string& dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const bool copyFile = IsWorkerTemporaryName(name, wtCopyFile);
        if (!copyFile && !IsWorkerTemporaryName(name, wtPackFolder))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_uid != ::geteuid())
            continue;
        if (copyFile && S_ISREG(st.st_mode))
            ::unlinkat(dirFd, name.c_str(), 0);
        else if (!copyFile && S_ISDIR(st.st_mode))
            RemovePackFolder(entry.path().string());
    }
}

} // namespace

WorkerFolderLock::WorkerFolderLock(const std::string& dir)
    : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_.Get() < 0)
        return;
    if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0)
        RemoveLeftovers(fd_.Get(), dir);
    while (::flock(fd_.Get(), LOCK_SH) != 0 && errno == EINTR) {
    }
}

PackFolder::~PackFolder() {
    if (!path_.empty())
        RemovePackFolder(path_);
}

bool PackFolder::Create(const std::string& dir, const std::string& destinationName) {
    std::string pattern = dir + "/" + TemporaryPattern(destinationName, kPackTag);
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        return false;
    path_ = buf.data();
    return true;
}

} // namespace jobparts

using namespace jobparts;

bool IsWorkerTemporaryName(const std::string& entry, TWorkerTemporary kind) {
    const std::string suffix = std::string(".") + (kind == wtCopyFile ? kCopyTag : kPackTag) + ".";
    // "." + at least one character of a name + suffix + the six unique characters.
    if (entry.size() < 2 + suffix.size() + kUniqueLength || entry[0] != '.')
        return false;
    const size_t unique = entry.size() - kUniqueLength;
    if (entry.compare(unique - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(unique), entry.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

} // namespace qd
