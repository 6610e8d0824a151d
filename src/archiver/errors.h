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

// An archiver library that cannot be loaded.
class ENoArchiverDLL : public EArchiver {
public:
    using EArchiver::EArchiver;
};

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
