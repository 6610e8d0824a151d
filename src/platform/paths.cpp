/*
 * Implements the '/'-delimited path helpers, mostly as pure string work on names plus a few stat,
 * access and mkdir checks against the file system. ExtDot, SplitPath and HomeDir are local helpers
 * shared by the string routines and the XDG lookups. ExpandFileName anchors a relative name on the
 * current folder and folds '.' and '..', and ExtractRelativePath is built on it. ProgramDataDir
 * and ProgramLogDir choose a folder from ExeDir, IsInstalledLayout and IsDirWritable, or fall back
 * to an XDG folder that ForceDirectories creates. No state is kept; the environment and the file
 * system are read on each call.
 */
#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qd {
namespace {

// Position of the extension's dot in the last path element, or npos.
size_t ExtDot(const std::string& fileName) {
    // rfind searches the whole path, so a dot in a folder name is found first; the slash check
    // rejects it: "a.b/c" gives dot 1 and slash 3, hence npos.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return dot;
    const size_t slash = fileName.rfind(PathDelim);
    if (slash != std::string::npos && slash > dot)
        return std::string::npos;
    return dot;
}

// Empty parts are dropped, so "//a//b/" gives ["a","b"]; whether the path was absolute is lost,
// and callers put the root back themselves.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == PathDelim) {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

// HOME is used only when set and non-empty, then the password entry of the real user id, and
// "/tmp" as the last resort.
std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

} // namespace

std::string ParamStr0() {
    char buf[PATH_MAX];
    // readlink does not add a terminator, so the length n builds the string; a failure (-1) or an
    // empty result returns "".
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<size_t>(n));
}

// For "/usr/bin/qd" this gives "/usr/bin"; when ParamStr0 fails it is "".
std::string ExeDir() {
    return ExtractFileDir(ParamStr0());
}

// ChangeFileExt("a/b.txt", ".ini") gives "a/b.ini", and "a.d/b" gives "a.d/b.ini"; an empty ext
// strips the extension, which ProgramName relies on.
std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
    const size_t dot = ExtDot(fileName);
    return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ext;
}

// Everything after the last delimiter, so "dir/" gives "".
std::string ExtractFileName(const std::string& fileName) {
    const size_t slash = fileName.rfind(PathDelim);
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
    const size_t dot = ExtDot(fileName);
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string ExtractFilePath(const std::string& fileName) {
    const size_t slash = fileName.rfind(PathDelim);
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

// Unlike ExtractFilePath the delimiter is dropped, but "/x" gives "/" rather than "", so
// ForceDirectories finds an existing root and stops climbing.
std::string ExtractFileDir(const std::string& fileName) {
    const size_t slash = fileName.rfind(PathDelim);
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return std::string(1, PathDelim); // the root keeps its delimiter
    return fileName.substr(0, slash);
}

// The folding is textual only: links are not resolved and nothing is checked on disk. With cwd
// "/home/u", "../x/./y" becomes the parts home,u,..,x,.,y, then home,x,y, giving "/home/x/y"; if
// GetCurrentDir fails, the name is anchored at "/".
std::string ExpandFileName(const std::string& fileName) {
    if (fileName.empty())
        return {};
    const std::string full = fileName[0] == PathDelim
                                 ? fileName
                                 : IncludeTrailingPathDelimiter(GetCurrentDir()) + fileName;
    std::vector<std::string> out;
    for (auto& part : SplitPath(full)) {
        if (part == ".")
            continue;
        // A ".." at the root has nothing to remove and is dropped, so "/../a" gives "/a".
        if (part == "..") {
            if (!out.empty())
                out.pop_back();
            continue;
        }
        out.push_back(part);
    }
    // Each kept part is prefixed with a delimiter, so an empty list leaves "" and is turned into
    // the root.
    std::string result;
    for (const auto& part : out)
        result += PathDelim + part;
    if (result.empty())
        return std::string(1, PathDelim);
    // A trailing delimiter names a folder: keep it.
    if (fileName.back() == PathDelim)
        result += PathDelim;
    return result;
}

// Only the folder parts of both expanded names are compared, so baseName counts as a file and a
// folder base needs a trailing delimiter. Base "/a/b/c.txt" and dest "/a/d/e.txt" give [a,b] and
// [a,d], one common part, so the result is "../d/e.txt". Parts are compared case-sensitively.
std::string ExtractRelativePath(const std::string& baseName, const std::string& destName) {
    const std::vector<std::string> base = SplitPath(ExtractFilePath(ExpandFileName(baseName)));
    const std::string destFull = ExpandFileName(destName);
    const std::vector<std::string> dest = SplitPath(ExtractFilePath(destFull));
    size_t common = 0;
    while (common < base.size() && common < dest.size() && base[common] == dest[common])
        ++common;
    std::string result;
    for (size_t i = common; i < base.size(); ++i)
        result += std::string("..") + PathDelim;
    for (size_t i = common; i < dest.size(); ++i)
        result += dest[i] + PathDelim;
    return result + ExtractFileName(destFull);
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    if (!path.empty() && path.back() == PathDelim)
        return path;
    return path + PathDelim;
}

// A lone "/" is kept, and only one delimiter is removed: "a//" gives "a/".
std::string ExcludeTrailingPathDelimiter(const std::string& path) {
    if (path.size() > 1 && path.back() == PathDelim)
        return path.substr(0, path.size() - 1);
    return path;
}

bool FileExists(const std::string& fileName) {
    struct stat st;
    // stat follows links, so a link to a regular file counts and a folder does not.
    return !fileName.empty() && stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDirWritable(const std::string& dir) {
    struct stat st;
    if (dir.empty() || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Creating entries in a folder needs search permission as well as write permission, so both
    // bits are asked for.
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return false;
    // root passes access() everywhere; a folder without any write bit counts as read-only.
    return geteuid() != 0 || (st.st_mode & 0222) != 0;
}

// getcwd fails with ERANGE when the buffer is too short; the size is doubled and the call
// repeated, while any other error gives "".
std::string GetCurrentDir() {
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        if (getcwd(buf.data(), buf.size()))
            return buf.data();
        if (errno != ERANGE)
            return {};
        buf.resize(buf.size() * 2);
    }
}

// The recursion climbs to the first existing ancestor and then makes each missing level on the way
// back; mkdir's mode 0700 is still reduced by the umask.
bool ForceDirectories(const std::string& dir) {
    if (dir.empty())
        return false;
    if (DirectoryExists(dir))
        return true;
    // The trailing delimiter is removed first, so the parent of "a/b/" is "a" and not "a/b".
    const std::string parent = ExtractFileDir(ExcludeTrailingPathDelimiter(dir));
    if (!parent.empty() && parent != dir && !ForceDirectories(parent))
        return false;
    // EEXIST counts as success only when a folder now exists there, which covers another process
    // making it meanwhile; a file of that name gives false.
    return mkdir(dir.c_str(), 0700) == 0 || (errno == EEXIST && DirectoryExists(dir));
}

// "/usr/bin/" and "/usr/bin" both lead to a check for "/usr/lib/quorin-dorvane/libqd_winmsg.so".
bool IsInstalledLayout(const std::string& exeDir) {
    const std::string dir = ExcludeTrailingPathDelimiter(exeDir);
    if (ExtractFileName(dir) != "bin")
        return false;
    return FileExists(ExtractFilePath(dir) + PrivateLibDir + "/libqd_winmsg.so");
}

bool IsInstalledCopy() {
    return IsInstalledLayout(ExeDir());
}

// An empty or relative value is ignored; the trailing delimiter is removed so that callers can add
// one.
std::string XdgConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == PathDelim)
        return ExcludeTrailingPathDelimiter(xdg);
    return IncludeTrailingPathDelimiter(HomeDir()) + ".config";
}

std::string XdgStateHome() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg && xdg[0] == PathDelim)
        return ExcludeTrailingPathDelimiter(xdg);
    return IncludeTrailingPathDelimiter(HomeDir()) + ".local/state";
}

namespace {

// "/opt/x/bin/qd.bin" gives "qd"; only the last extension is removed.
std::string ProgramName() {
    return ChangeFileExt(ExtractFileName(ParamStr0()), "");
}

} // namespace

std::string ProgramDataDir() {
    const std::string dir = ExeDir();
    // The installed check comes before the writability check, so an installed copy run as root
    // still uses the config folder. A writable "/home/u/build/bin" gives "/home/u/build/bin/", and
    // an installed "/usr/bin" gives "~/.config/qd/".
    const bool installed = IsInstalledLayout(dir);
    if (!installed && IsDirWritable(dir))
        return IncludeTrailingPathDelimiter(dir);
    const std::string folder = IncludeTrailingPathDelimiter(XdgConfigHome()) + ProgramName();
    // A folder that cannot be made shows up when a file is written there; reading
    // finds nothing and gives the defaults.
    ForceDirectories(folder);
    return IncludeTrailingPathDelimiter(folder);
}

// ProgramFilePath(".ini") for a build tree gives "/home/u/build/bin/qd.ini".
std::string ProgramFilePath(const std::string& ext) {
    return ProgramDataDir() + ProgramName() + ext;
}

// An empty UiText means that the folder is writable; strerror reads errno right after the failing
// call, before anything else can change it.
UiText FolderWriteProblem(const std::string& dir) {
    const std::string folder = ExcludeTrailingPathDelimiter(dir);
    if (!ForceDirectories(folder)) {
        const std::string why = std::strerror(errno);
        return QD_TR("Paths", "cannot make the folder %1: %2").Arg(folder).Arg(why);
    }
    // The folder may exist or have just been made and still refuse writing, for example on a
    // read-only file system.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        const std::string why = std::strerror(errno);
        return QD_TR("Paths", "cannot write into the folder %1: %2").Arg(folder).Arg(why);
    }
    return {};
}

// A copy that is not installed logs into its data folder, which can itself be the config folder
// when the executable's folder is not writable.
std::string ProgramLogDir() {
    if (!IsInstalledCopy())
        return ProgramDataDir();
    const std::string folder = IncludeTrailingPathDelimiter(XdgStateHome()) + ProgramName();
    ForceDirectories(folder);
    return IncludeTrailingPathDelimiter(folder);
}

} // namespace qd
