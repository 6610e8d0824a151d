/*
 * Maps a root key and key path to a section of the INI file found by RegistryFileName.
 * OpenKeyReadOnly records the section only after checking that the file and section exist, and
 * ValueExists and ReadString then read that section from a freshly opened file on each call.
 */
#include "platform/registry.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/inifile.h"
#include "platform/paths.h"

namespace qd {

std::string RegistryFileName() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, and without HOME the base becomes "/.config".
    if (xdg != nullptr && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/quorin-dorvane/registry.ini";
}

namespace {

const char* RootName(TRootKey key) {
    switch (key) {
    case TRootKey::HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case TRootKey::HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case TRootKey::HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    case TRootKey::HKEY_USERS:
        return "HKEY_USERS";
    }
    return "";
}

} // namespace

std::string TRegistry::SectionName(const std::string& key) const {
    std::string path = key;
    // Under HKEY_LOCAL_MACHINE, "\SOFTWARE\7-ZIP\" becomes "HKEY_LOCAL_MACHINE\SOFTWARE\7-ZIP". An
    // empty or all-backslash key names the root section alone.
    while (!path.empty() && path.front() == '\\')
        path.erase(path.begin());
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    std::string section = RootName(rootKey_);
    if (!path.empty())
        section += "\\" + path;
    return section;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    // Closing first means a failed open leaves no key open.
    CloseKey();
    const std::string file = RegistryFileName();
    // A missing file counts as a missing key, not an error.
    if (!FileExists(file))
        return false;
    if (access(file.c_str(), R_OK) != 0)
        throw ERegistryException(QD_TR("Registry", "Failed to get data for '%1'").Arg(key));
    const std::string section = SectionName(key);
    if (!TIniFile(file).SectionExists(section))
        return false;
    section_ = section;
    open_ = true;
    return true;
}

void TRegistry::CloseKey() {
    open_ = false;
    section_.clear();
}

bool TRegistry::ValueExists(const std::string& name) const {
    // The file is read again on each call, so later changes to it are seen.
    return open_ && TIniFile(RegistryFileName()).ValueExists(section_, name);
}

std::string TRegistry::ReadString(const std::string& name) const {
    if (!open_)
        return "";
    return TIniFile(RegistryFileName()).ReadString(section_, name, "");
}

} // namespace qd
