/*
 * Small helpers shared by the job pieces: storing a reason, the errno text, the folder of a name,
 * following a destination link and reading the umask.
 */
#include "worker/jobparts.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

namespace qd::jobparts {

void SetWhy(UiText* why, const UiText& text) {
    if (why != nullptr)
        *why = text;
}

std::string ErrnoText() {
    return std::strerror(errno);
}

std::string FolderOf(const std::string& fileName) {
    const std::string dir = ExtractFileDir(fileName);
    if (!dir.empty())
        return dir;
    // Reached only when ExtractFileDir gives nothing: a name whose only '/' is its first character
    // lies in "/", any other name in ".".
    return fileName.rfind('/') == 0 ? "/" : ".";
}

std::string ResolveDestination(const std::string& destination) {
    struct stat st {};
    if (::lstat(destination.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        // A dangling link makes realpath fail, and the link's own name is then used.
        if (::realpath(destination.c_str(), resolved) != nullptr)
            return resolved;
    }
    return destination;
}

mode_t CurrentUmask() {
    // The mask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace qd::jobparts
