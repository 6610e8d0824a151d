/*
 * Runs one command line of the RAR reading library. It parses the line, accepts only four verbs,
 * checks the switches the verb allows and checks that the archive names a file. It then hands
 * extraction, testing or listing to the shared archive code with Family::Rar. Each refusal appends
 * one line to log and returns an ARC error code; otherwise the chosen operation's code is returned
 * as it is.
 */
#include "rarcmd.h"

namespace qd::unrar {

using namespace qd::arc;
using arc::Existing;
using arc::Family;
using arc::more::Command;

int RunCommand(const std::string& line, const ProgressTarget& target, std::string& log) {
    Command cmd;
    std::string message;
    if (int rc = arc::more::ParseCommand(line, true, cmd, message)) {
        log += message;
        return rc;
    }
    const std::string v = cmd.verb;
    // After this check only -x, -e, -t and -l remain, so the listing at the end is reached by -l
    // alone.
    if (v != "-x" && v != "-e" && v != "-t" && v != "-l") {
        log += "Unknown command: " + v + "\n";
        return ARC_ERROR_COMMAND_NAME;
    }
    // -u keep existing files, -y replace them; -y only extracts, while -u goes with every
    // verb as the driver writes it on every line by default. Any other switch (-s among
    // them) is refused.
    const std::string unknown =
        arc::more::UnknownSwitch(cmd, v == "-x" || v == "-e" ? std::vector<std::string>{"-u", "-y"}
                                                             : std::vector<std::string>{"-u"});
    if (!unknown.empty()) {
        log += "Switch not supported: " + unknown + "\n";
        return ARC_ERROR_COMMAND_NAME;
    }
    if (cmd.archive.empty()) {
        log += "No archive name\n";
        return ARC_ERROR_NOT_FILENAME;
    }
    if (int rc = RequireArchiveFile(cmd.archive, "archive", log))
        return rc;
    if (v == "-x" || v == "-e") {
        Progress progress(target);
        arc::ExtractRequest req;
        req.archive = cmd.archive;
        req.root = OutputRoot(cmd.dir);
        req.patterns = cmd.files;
        req.withPaths = v == "-x";
        // -y wins when both are given, and with neither the files are replaced, so -u alone is the
        // only way to keep existing files.
        if (cmd.Has("-y"))
            req.existing = Existing::Replace;
        else if (cmd.Has("-u"))
            req.existing = Existing::Keep;
        else
            req.existing = Existing::Replace;
        return arc::ExtractArchive(Family::Rar, req, progress, log);
    }
    if (v == "-t")
        return LogCheck(arc::CheckArchive(Family::Rar, cmd.archive, true),
                        "The archive is damaged or not a RAR archive", log);
    std::vector<EntryMeta> entries;
    return arc::LogListing(arc::ListArchive(Family::Rar, cmd.archive, entries), cmd.archive,
                           entries, log);
}

} // namespace qd::unrar
