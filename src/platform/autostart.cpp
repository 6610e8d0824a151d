/*
 * Writes or removes the desktop entry that starts the program at login, under the XDG config
 * folder. AutostartEntry builds the entry text, and ExecArgument quotes the program path for its
 * Exec key. SetAutostart either deletes the file, where an already missing file is fine, or
 * creates the autostart folder and writes the entry through WriteFileAtomically. Each failure is
 * thrown as an EFCreateError carrying errno.
 */
#include "platform/autostart.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/linesfile.h"
#include "platform/paths.h"

namespace qd {
namespace {

// One argument of a desktop entry's Exec key: plain when it holds only safe characters,
// otherwise double-quoted with '"', '`', '$' and '\' escaped by a backslash; then the
// string-value escaping doubles each backslash, and '%' becomes "%%" (field codes).
std::string ExecArgument(const std::string& arg) {
    // An empty argument is never plain, so it becomes "" and still counts as an argument.
    bool plain = !arg.empty();
    for (unsigned char c : arg)
        if (!(std::isalnum(c) || std::strchr("/._+-,=@", c)))
            plain = false;
    std::string quoted;
    if (plain) {
        quoted = arg;
    } else {
        // Example: a\b is not plain, so quoting gives "a\\b", and the second pass doubles both
        // backslashes, leaving four in the key. A path with a space simply gains the surrounding
        // quotes.
        quoted = "\"";
        for (char c : arg) {
            if (std::strchr("\"`$\\", c))
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    std::string out;
    // This pass runs over the quoted form, so backslashes added by quoting are doubled too. '%' is
    // doubled so it is not read as a field code such as %f.
    for (char c : quoted) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string AutostartFilePath() {
    return XdgConfigHome() + "/autostart/quorin.desktop";
}

bool AutostartEnabled() {
    return FileExists(AutostartFilePath());
}

std::string AutostartEntry(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quorin\n"
           "Comment=Start the job card scheduler hidden in the notification area\n"
           "Exec=" +
           ExecArgument(program) +
           " --hidden\n"
           "Icon=quorin\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void SetAutostart(bool on, const std::string& program) {
    const std::string path = AutostartFilePath();
    if (!on) {
        // Removing a file that is already gone (ENOENT) counts as success.
        if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
            const int code = errno;
            throw EFCreateError(
                QD_TR("Autostart", "Cannot remove %1: %2").Arg(path).Arg(std::strerror(code)),
                code);
        }
        return;
    }
    // A line break would end the Exec line and add lines of its own to the entry, so such a path
    // is refused before anything is written.
    if (program.find_first_of("\r\n") != std::string::npos)
        throw EFCreateError(
            QD_TR("Autostart", "Cannot write %1: the program path holds a line break").Arg(path));
    const std::string dir = ExtractFileDir(path);
    if (!ForceDirectories(dir)) {
        // errno is read at once, before building the message can change it.
        const int code = errno;
        throw EFCreateError(
            QD_TR("Autostart", "Cannot create the folder %1: %2").Arg(dir).Arg(std::strerror(code)),
            code);
    }
    WriteFileAtomically(path, AutostartEntry(program));
}

} // namespace qd
