#include "worker/compress.h"

#include <cstring>
#include <memory>
#include <vector>

#include "archiver/archivefile.h"
#include "platform/paths.h"
#include "worker/job.h"

namespace qd {

int CompressFile(TComponent* owner, HWND wnd, const std::string& source,
                 const std::string& destination, const CompressProgressFunc& progress) {
    if (FileExists(destination))
        DeleteFileName(destination);

    auto archive = std::make_unique<TArchiveFile>(owner);
    archive->SetFileName(destination);
    archive->Options().Setx(1);
    archive->Options().Setjso(1);
    archive->SetOutputSize(8192);
    if (progress) {
        archive->SetOnProgress([&progress](TArchiveFile*, int state, LPEXTRACTINGINFOEX info,
                                           bool& abort) {
            TCompressProgress p;
            p.State = state;
            if (info != nullptr) {
                p.FileName.assign(info->szSourceFileName,
                                  strnlen(info->szSourceFileName, sizeof info->szSourceFileName));
                p.Done = info->dwWriteSize;
                p.Total = info->dwFileSize;
            }
            if (progress(p))
                abort = true;
        });
    }
    const std::vector<std::string> files{source};
    return archive->PackFiles(wnd, nullptr, "", TFileArgs{TFileArg{files}});
}

} // namespace qd
