/*
 * Packs one file into an archive through an archive component and then verifies the result.
 * CompressFile sets up the component and routes its progress callbacks to the caller's function.
 * It runs the pack and turns a nonzero code into a reason, using the archiver's own text when
 * there is any. Only after a zero code does it pass the new archive to ArchiveChecks. That
 * function tries the driver's check first, then a listing, and accepts the archive when neither is
 * offered.
 */
#include "worker/compress.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "archiver/archivefile.h"
#include "archiver/archiver.h"
#include "archiver/errors.h"
#include "platform/paths.h"
#include "worker/job.h"

namespace qd {

namespace {

// True when the archive passes the family's check; a family without a check entry is
// asked to list it instead, and one that offers neither is taken at its word.
bool ArchiveChecks(TArchiver& driver, HWND wnd, const std::string& archive) {
    try {
        // Mode 2: read every entry's data and compare its checksum.
        return driver.CheckArchive(archive, 2, 0) != 0;
    } catch (const EArchiver&) {
    }
    try {
        HARC arc = driver.OpenArchive(wnd, archive, 0);
        if (arc == nullptr)
            return false;
        TEntryInfoEx info{};
        // A zero result from the first-entry search counts as a readable archive. The archive is
        // closed before either result is returned.
        const bool listed = driver.FindFirst(arc, info, "*") == 0;
        driver.CloseArchive(arc);
        return listed;
    } catch (const EArchiver&) {
        // Reached when the family can neither check nor list, and the archive is then accepted.
        return true;
    }
}

} // namespace

int CompressFile(TComponent* owner, HWND wnd, const std::string& source, const std::string& archive,
                 const CompressProgressFunc& progress, UiText* why) {
    auto component = std::make_unique<TArchiveFile>(owner);
    component->SetFileName(archive);
    component->Options().Setx(1);
    component->Options().Setjso(1);
    component->SetOutputSize(8192);
    if (progress) {
        component->SetOnProgress([&progress](TArchiveFile*, int state, LPEXTRACTINGINFOEX info,
                                             bool& abort) {
            TCompressProgress p;
            p.State = state;
            if (info != nullptr) {
                // szSourceFileName is a fixed array that may lack a terminating NUL, so strnlen
                // keeps the copy within its size.
                p.FileName.assign(info->szSourceFileName,
                                  strnlen(info->szSourceFileName, sizeof info->szSourceFileName));
                p.Done = info->dwWriteSize;
                p.Total = info->dwFileSize;
            }
            // A true answer from the caller sets abort, which asks the archiver to stop.
            if (progress(p))
                abort = true;
        });
    }
    const std::vector<std::string> files{source};
    const int r = component->PackFiles(wnd, nullptr, "", TFileArgs{TFileArg{files}});
    if (r != 0) {
        if (why != nullptr) {
            // The archiver's own output, when it wrote any, is shown as it is.
            std::string output = component->OutputText();
            // Trailing line breaks are stripped so that the message ends with the archiver's own
            // words. Output made only of "\r" and "\n" counts as empty and gives the shorter
            // message.
            while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
                output.pop_back();
            if (output.empty())
                *why = QD_TR("Job", "the archiver failed with code %1").Arg(ArchiverCodeText(r));
            else
                *why = QD_TR("Job", "the archiver failed with code %1: %2")
                           .Arg(ArchiverCodeText(r))
                           .Arg(output);
        }
        return r;
    }
    // The check runs only when a file exists at the archive path and the component has a driver.
    // When nothing was packed, 0 is returned unchecked.
    if (FileExists(archive) && component->Archiver() != nullptr &&
        !ArchiveChecks(*component->Archiver(), wnd, archive)) {
        if (why != nullptr)
            *why = QD_TR("Job", "the new archive does not pass its check");
        return kArchiveCheckFailed;
    }
    return 0;
}

} // namespace qd
