/*
 * Checks job names, builds a named job's settings path and the dialog's caption.
 */
#include "worker/jobname.h"

#include "platform/paths.h"

namespace qd {

UiText JobNameError(const std::string& name) {
    if (name.empty())
        return QD_TR("Job", "the job name is empty");
    if (name.size() > 200)
        return QD_TR("Job", "the job name is longer than 200 bytes");
    if (name[0] == '.')
        return QD_TR("Job", "a job name may not begin with '.'");
    // Bytes are read as unsigned, so UTF-8 bytes of 0x80 and above pass and only ASCII control
    // characters are refused.
    for (unsigned char c : name) {
        if (c == '/')
            return QD_TR("Job", "a job name may not contain '/'");
        if (c < 0x20 || c == 0x7f)
            return QD_TR("Job", "a job name may not contain control characters");
    }
    // An empty text means the name is acceptable.
    return {};
}

std::string JobFilePath(const std::string& dataDir, const std::string& name) {
    return IncludeTrailingPathDelimiter(dataDir) + name + ".ini";
}

UiText JobCaption(const std::string& name) {
    if (name.empty())
        return QD_TR("Job", "JOB CARD Dialog");
    return QD_TR("Job", "JOB CARD Dialog - %1").Arg(name);
}

} // namespace qd
