// Helpers of the archiver tests: the shared test support under the archiver tests'
// namespace, and a private copy of dorvane with the libraries it is to find.
#pragma once
#include "support/files.h"
#include "support/process.h"
#include "support/sampledata.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace qd::arctest {

using test::Flipped;
using test::Quote;
using test::ReadFile;
using test::RunProgram;
using test::RunPython;
using test::Sample;
using test::Shell;
using test::TempDir;
using test::WriteFile;

// A name in double quotes, as the archiver libraries' command lines take it.
inline std::string Q(const std::string& s) {
    return "\"" + s + "\"";
}

// Copies the built dorvane from binDir into app, with those of libs that were built and
// libqd_winmsg.so beside it.
inline void InstallDorvane(const std::string& binDir, const TempDir& app,
                           std::initializer_list<const char*> libs) {
    std::filesystem::copy_file(binDir + "/dorvane", app / "dorvane");
    std::vector<std::string> names(libs.begin(), libs.end());
    names.push_back("libqd_winmsg.so");
    for (const std::string& lib : names)
        if (std::filesystem::exists(binDir + "/" + lib))
            std::filesystem::copy_file(binDir + "/" + lib, app / lib);
}

} // namespace qd::arctest
