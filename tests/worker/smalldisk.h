// A small tmpfs mounted for one test, so that a disk really fills up.
#pragma once
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace qd::test {

// Mounts a tmpfs of the given size, such as "1M", on dir for the object's lifetime. Mounting needs
// privilege. On failure Mounted() is false and Error() holds strerror's text, so a test can skip.
class SmallDisk {
public:
    SmallDisk(const std::string& dir, const char* size) : dir_(dir) {
        std::filesystem::create_directory(dir);
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(dir_.c_str(), MNT_DETACH);
    }
    // Copying is deleted so that exactly one object unmounts the directory.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

private:
    std::string dir_;
    bool mounted_ = false;
    std::string error_;
};

} // namespace qd::test
