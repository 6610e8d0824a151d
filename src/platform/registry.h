// Read-only registry: keys are sections of an INI file at
// $XDG_CONFIG_HOME/quorin-dorvane/registry.ini (~/.config when unset) whose section names
// are full key paths such as [HKEY_LOCAL_MACHINE\SOFTWARE\7-ZIP], compared without case.
// Nothing here ever writes or creates a key.
#pragma once
#include <string>

#include "platform/exceptions.h"

namespace qd {

// A registry file that exists but cannot be read.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

enum class TRootKey { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS };

// The file that stands in for the registry.
std::string RegistryFileName();

class TRegistry {
public:
    TRegistry() = default;

    TRootKey RootKey() const { return rootKey_; }
    void SetRootKey(TRootKey value) {
        if (value == rootKey_)
            return;
        CloseKey();
        rootKey_ = value;
    }

    // Opens an existing key for reading; false when it does not exist (it is never
    // created). ERegistryException when the registry file exists but cannot be read.
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool HasCurrentKey() const { return open_; }
    bool ValueExists(const std::string& name) const;
    // The value's text; "" when the value is missing or no key is open.
    std::string ReadString(const std::string& name) const;

private:
    std::string SectionName(const std::string& key) const;

    TRootKey rootKey_ = TRootKey::HKEY_CURRENT_USER;
    bool open_ = false;
    std::string section_;
};

} // namespace qd
