// The exceptions of the archiver front end.
#pragma once
#include <string>

#include "platform/exceptions.h"
#include "platform/uitext.h"

namespace qd {

class EArchiver : public Exception {
public:
    using Exception::Exception;
};

// An archiver library that cannot be loaded. For most families the message names the
// library to install. A family that has no archiver library on this system at all is
// reported as not supported here instead (Unsupported), naming the family and, once an
// operation knows it, the archive (ForArchive, NamingArchive).
class ENoArchiverDLL : public EArchiver {
public:
    using EArchiver::EArchiver;

    // The error of a family that this system does not support: `family` is the family's
    // text ("BGA 形式書庫"), `archive` the archive's name ("" or NotGivenText: none).
    static ENoArchiverDLL Unsupported(const UiText& family, const std::string& archive = "");
    // True for an error made by Unsupported.
    bool FamilyUnsupported() const { return !family_.Empty(); }
    // An Unsupported error made again naming `archive`; any other error unchanged.
    ENoArchiverDLL ForArchive(const std::string& archive) const;

private:
    ENoArchiverDLL(const UiText& message, const UiText& family)
        : EArchiver(message), family_(family) {}

    UiText family_;
};

// Runs op (an operation on the archive `archive`) and returns its result. An error of a
// family this system does not support leaves it naming `archive`: the name the caller
// knows the archive by, which the parts below it may not have had.
template <typename Op> auto NamingArchive(const std::string& archive, Op&& op) -> decltype(op()) {
    try {
        return op();
    } catch (const ENoArchiverDLL& e) {
        if (!e.FamilyUnsupported())
            throw;
        throw e.ForArchive(archive);
    }
}

// A required export missing from an archiver library.
class EEntryNotFound : public EArchiver {
public:
    using EArchiver::EArchiver;
};

// A self-extracting archive needs a module file that was not found. The message names
// the archive kind, the kind of self-extractor ("" for the family's only one) and the
// file by its Windows name; `fileLookedFor` is the file this system looks for in its
// place (for a library, the shared object the loader tries), the same name when empty.
class ESfxNoRequiredFile : public EArchiver {
public:
    ESfxNoRequiredFile(const std::string& archiveKind, const std::string& sfxKind,
                       const std::string& requiredFile, const std::string& fileLookedFor = "");
    const std::string& ArchiveKind() const { return archiveKind_; }
    const std::string& SfxKind() const { return sfxKind_; }
    const std::string& RequiredFile() const { return requiredFile_; }

private:
    std::string archiveKind_, sfxKind_, requiredFile_;
};

} // namespace qd
