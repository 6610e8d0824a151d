/*
 * Implements the base archiver driver. Its class record has a LoadDLL and a FreeDLL that only
 * raise. The constructor binds the family's library through the driver's class record. The default
 * hooks either give an empty answer or raise the not-supported error. The command-line helpers add
 * user options, then the archive and folder, then the names, and finally put the verb in front.
 */
#include "archiver/archiver.h"

namespace qd {

namespace {

// %1 the archive kind, %2 the self-extractor's kind, %3 the file's Windows name, %4 the
// file looked for on this system.
UiText SfxNoRequiredFileText(const std::string& archiveKind, const std::string& sfxKind,
                             const std::string& requiredFile, const std::string& fileLookedFor) {
    // When no separate file was looked for, %4 falls back to the required file's name, so the
    // message never ends with an empty name.
    return QD_TR("Archiver", "%1 書庫からの%2自己解凍書庫の作成には '%3' ファイルが必要です。")
        .Arg(archiveKind)
        .Arg(sfxKind)
        .Arg(requiredFile)
        .Arg(fileLookedFor.empty() ? requiredFile : fileLookedFor);
}

} // namespace

// Only the kinds and the required file are kept as fields; the file looked for reaches the message
// text alone.
ESfxNoRequiredFile::ESfxNoRequiredFile(const std::string& archiveKind, const std::string& sfxKind,
                                       const std::string& requiredFile,
                                       const std::string& fileLookedFor)
    : EArchiver(SfxNoRequiredFileText(archiveKind, sfxKind, requiredFile, fileLookedFor)),
      archiveKind_(archiveKind), sfxKind_(sfxKind), requiredFile_(requiredFile) {}

namespace {

void AbstractLoadDLL() {
    throw EArchiver(QD_TR("Archiver", "Abstract method 'TArchiver.LoadDLL' was called"));
}
void AbstractFreeDLL() {
    throw EArchiver(QD_TR("Archiver", "Abstract method 'TArchiver.FreeDLL' was called"));
}

} // namespace

const TArchiverClass TArchiver::ClassInfo{"TArchiver", AbstractLoadDLL, AbstractFreeDLL};

// If LoadDLL raises, the exception leaves the constructor, so a driver object only exists after
// its class's LoadDLL has returned; with the base ClassInfo that is never.
TArchiver::TArchiver(const TArchiverClass& cls) : class_(&cls) {
    class_->LoadDLL();
}

TArchiver::~TArchiver() = default;

HARC TArchiver::DoOpenArchive(HWND, const std::string&, DWORD) {
    return nullptr;
}

int TArchiver::DoFindFirst(HARC, TEntryInfoEx&, const std::string&) {
    return -1;
}

int TArchiver::DoFindNext(HARC, TEntryInfoEx&) {
    return -1;
}

int TArchiver::DoCloseArchive(HARC) {
    return 0;
}

int TArchiver::DoPackFiles(const TArchiveOp&, std::string&) {
    throw EArchiver(QD_TR("Archiver", "この形式では書庫ファイルの作成をサポートしておりません。"));
}

int TArchiver::DoDeleteFiles(const TArchiveOp&, std::string&) {
    throw EArchiver(
        QD_TR("Archiver", "この形式の書庫ではファイルの削除をサポートしておりません。"));
}

int TArchiver::DoUpdateFiles(const TArchiveOp&, std::string&) {
    throw EArchiver(QD_TR("Archiver", "この形式の書庫では書庫の更新をサポートしておりません。"));
}

int TArchiver::DoMakeSfx(const TArchiveOp&, std::string&) {
    throw EArchiver(QD_TR("Archiver", "この形式では自己解凍書庫の作成をサポートしておりません。"));
}

int TArchiver::DoExtractMem(const TArchiveOp&, const std::string&, BYTE*, DWORD, DWORD*) {
    throw EArchiver(QD_TR("Archiver", "この形式ではメモリへの展開をサポートしておりません。"));
}

int TArchiver::DoCheckArchive(const std::string&, int, int) {
    throw EArchiver(QD_TR("Archiver", "この形式では書庫チェック機能をサポートしておりません。"));
}

// The window is recorded even though the answer is false, so HasOwnerWindow reports true from here
// on.
bool TArchiver::DoSetOwnerWindow(HWND wnd, ARCHIVERPROC) {
    OwnerWindow_ = wnd;
    return false;
}

// The window argument is ignored: whichever window is passed, the recorded one is cleared.
bool TArchiver::DoKillOwnerWindow(HWND) {
    OwnerWindow_ = nullptr;
    return false;
}

void TArchiver::EnsureDLL() {
    class_->LoadDLL();
}

void TArchiver::AddArchiveAndDir(TCmdOpt& cmd, const std::string& arcFileName,
                                 const std::string& dir) {
    cmd.AddFileName("", arcFileName);
    cmd.AddDir("", dir);
}

int TArchiver::AddFileNames(TCmdOpt& cmd, const TArchiverOptions& options, const TFileArgs& files,
                            bool useResFile) {
    int count;
    const std::string& res = options.ResFileName();
    // A response file is used only when all three hold: the caller allows it, a name is set, and
    // that name is not the not-given marker. For example, useResFile true with an empty
    // ResFileName passes the names one by one.
    if (useResFile && !res.empty() && !IsNotGiven(res))
        count = cmd.AddResponseFile(files, res);
    else
        count = cmd.AddFiles("", files);
    // The raw user list is appended in both branches and is not part of the returned count.
    cmd.Add(options.UserFileList());
    return count;
}

void TArchiver::EndCommandLine(TCmdOpt& cmd, const std::string& verb, const TArchiveOp& op,
                               std::string& cmdLine) {
    // The count from AddFileNames is dropped, and verb is joined to cmd.Text with no separator
    // added here.
    cmd.Add(op.Options.UserOptions());
    AddArchiveAndDir(cmd, op.ArcFileName, op.BaseDir);
    AddFileNames(cmd, op.Options, op.Files, op.UseResFile);
    cmdLine = verb + cmd.Text;
}

} // namespace qd
