// A fresh folder per test, removed with everything in it afterwards.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace qd::test {

class TempDir {
public:
    // mkdtemp fills in the six X's in place and creates the folder with mode 0700. The process
    // aborts if that fails, since no test can go on without the folder.
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qd-platform-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path_ = tmpl;
    }
    ~TempDir() {
        // Give back write rights that a test took away, then remove the tree.
        std::error_code ec;
        // Errors go into ec so the destructor never throws. The folders are walked before
        // remove_all, so entries inside folders a test made read-only can be deleted.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec))
                chmod(it->path().c_str(), 0700);
        chmod(path_.c_str(), 0700);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Joins with a single slash and does not check that the name exists.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Binary mode with truncation, so CRLF and other bytes land exactly as given and the old contents
// are dropped.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened yields an empty string.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace qd::test
