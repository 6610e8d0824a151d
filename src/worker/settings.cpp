/*
 * Reads and writes the job and the "NotifyFailures" flag in section "System" of the settings file,
 * and walks the command-line words. The job's five keys always come back, with defaults, as a
 * TJobSpec. The flag keeps its default as a missing key. The walk only dispatches words to the
 * callbacks the caller gives.
 */
#include "worker/settings.h"

#include <algorithm>

#include "platform/exceptions.h"
#include "platform/inifile.h"

namespace qd {

namespace {
const char* const kSection = "System";

std::string LowerCase(std::string s) {
    // Only ASCII letters are lowered, whatever the locale, so "EXEC" and "Exec" both match "exec".
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; });
    return s;
}
} // namespace

TJobSpec LoadJobSettings(const std::string& iniFileName) {
    const TIniFile ini(iniFileName);
    TJobSpec job;
    // Stored unclamped: a hand-edited value such as 7 comes back as 7 until ClampJobKind is
    // applied.
    job.Kind = ini.ReadInteger(kSection, "JobKind", jkCopy);
    job.SourceFile = ini.ReadString(kSection, "SourceFile", "");
    job.DistFile = ini.ReadString(kSection, "DistFile", "");
    job.SourDelete = ini.ReadBool(kSection, "SourDelete", true);
    job.OverWrite = ini.ReadBool(kSection, "OverWrite", true);
    return job;
}

void SaveJobSettings(const std::string& iniFileName, const TJobSpec& job) {
    TIniFile ini(iniFileName);
    ini.WriteInteger(kSection, "JobKind", job.Kind);
    ini.WriteString(kSection, "SourceFile", job.SourceFile);
    ini.WriteString(kSection, "DistFile", job.DistFile);
    ini.WriteBool(kSection, "SourDelete", job.SourDelete);
    ini.WriteBool(kSection, "OverWrite", job.OverWrite);
}

bool LoadNotifyFailures(const std::string& iniFileName) {
    // Any Exception while opening or reading the file gives the default, true.
    try {
        return TIniFile(iniFileName).ReadBool(kSection, "NotifyFailures", true);
    } catch (const Exception&) {
        return true;
    }
}

void SaveNotifyFailures(const std::string& iniFileName, bool on) {
    TIniFile ini(iniFileName);
    // Removing the key restores the default without adding a sixth key to the file.
    if (on)
        ini.DeleteKey(kSection, "NotifyFailures");
    else
        ini.WriteBool(kSection, "NotifyFailures", false);
}

int ClampJobKind(int kind) {
    // For example, -3 gives -1, 1 stays 1 and 5 gives 2 (delete).
    if (kind < 0)
        return jkNone;
    return std::min(kind, static_cast<int>(jkDelete));
}

void WalkCommandLine(const std::vector<std::string>& args, const std::function<void()>& onExec,
                     const std::function<void()>& onExit) {
    // Each word acts in turn, so "exec exec" runs the job twice and "exit exec" asks to exit
    // before running it.
    for (const std::string& arg : args) {
        const std::string word = LowerCase(arg);
        if (word == "exec")
            onExec();
        else if (word == "exit")
            onExit();
    }
}

} // namespace qd
