#include "worker/jobname.h"

#include "platform/paths.h"

namespace qd {

std::string JobNameError(const std::string& name) {
    if (name.empty())
        return "the job name is empty";
    if (name.size() > 200)
        return "the job name is longer than 200 bytes";
    if (name[0] == '.')
        return "a job name may not begin with '.'";
    for (unsigned char c : name) {
        if (c == '/')
            return "a job name may not contain '/'";
        if (c < 0x20 || c == 0x7f)
            return "a job name may not contain control characters";
    }
    return {};
}

std::string JobFilePath(const std::string& dataDir, const std::string& name) {
    return IncludeTrailingPathDelimiter(dataDir) + name + ".ini";
}

std::string JobCaption(const std::string& name) {
    return name.empty() ? "JOB CARD Dialog" : "JOB CARD Dialog - " + name;
}

} // namespace qd
