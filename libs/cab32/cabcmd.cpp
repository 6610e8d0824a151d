/*
 * Carries out the CAB library's verbs: RunCommand parses the line, checks which switches the verb
 * allows, then packs, extracts, tests or lists. Packing collects the named files and merges them
 * with the entries of any existing cabinet, unpacked into a scratch folder. It then writes a new
 * MSZIP cabinet there with libgcab and renames it over the old one only after size checks and an
 * fsync. Extraction, testing and listing go to the shared archive readers for the Cab family.
 * Failures travel as return codes or as thrown Failure values, which Pack's caller and OnFile turn
 * back into codes and log text.
 */
#include "cabcmd.h"

#include <libgcab.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

namespace qd::cab {

using namespace qd::arc;
using arc::Existing;
using arc::Family;
using arc::more::Command;

namespace {

// Cabinets separate folders with '\'.
std::string CabName(const std::string& stored) {
    // Works on a copy, so "dir/a.txt" becomes "dir\a.txt"; a '\' already in the name is kept as it
    // is.
    std::string name = stored;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

// Deleter for GObject pointers held in GPtr; it skips null, so a constructor call that returned
// nothing leaves nothing to unref.
template <typename T> struct GUnref {
    void operator()(T* p) const {
        if (p)
            g_object_unref(p);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GUnref<T>>;

// Takes ownership of error and frees it after copying its text; a null error gives "unknown
// error".
std::string Message(GError* error) {
    std::string m = error && error->message ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return m;
}

// A scratch folder beside the cabinet, removed with everything in it.
class ScratchDir {
public:
    // mkdtemp fills in the XXXXXX of path_ in place, so afterwards path_ names the created folder.
    // On failure a Failure with ARC_ERROR_ARC_FILE_OPEN is thrown. Placing it beside the cabinet,
    // or in the -h folder, keeps the final rename on one file system.
    explicit ScratchDir(const std::string& near) {
        path_ = DirOf(near) + "/.cab32.XXXXXX";
        if (mkdtemp(path_.data()) == nullptr)
            throw Failure{ARC_ERROR_ARC_FILE_OPEN,
                          "Cannot write beside " + near + ": " + Errno() + "\n"};
    }
    // Errors go into ec, so the destructor never throws while a Failure is unwinding.
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Shared by Pack and OnFile through the callback's data pointer. diskOf maps each cabinet name
// back to its file. A Failure caught in the callback is parked here, because it must not be thrown
// through libgcab.
struct WriteState {
    Progress* progress;
    GCancellable* cancel;
    std::map<std::string, std::string> diskOf; // cabinet name -> file on disk
    bool failed = false;
    Failure failure{0, ""};
};

// Called by gcab_cabinet_write_simple for each file it writes; the whole file is reported as one
// forced progress step. A cancel from the progress target arrives as a Failure, which is stored
// and turned into cancelling the GCancellable so the write stops. If stat fails, s stays zeroed
// and size 0 is reported.
gboolean OnFile(GCabFile* file, gpointer data) {
    auto* st = static_cast<WriteState*>(data);
    try {
        const std::string name = gcab_file_get_name(file);
        struct stat s {};
        const std::string disk = st->diskOf[name];
        stat(disk.c_str(), &s);
        st->progress->BeginFile(disk, name, static_cast<uint64_t>(s.st_size));
        st->progress->Advance(static_cast<uint64_t>(s.st_size), true);
    } catch (const Failure& f) {
        st->failed = true;
        st->failure = f;
        g_cancellable_cancel(st->cancel);
    }
    return TRUE;
}

// Returns code, which CollectItems may set for missing names even when the pack succeeds. Every
// early return leaves the old cabinet in place, because only the final rename touches it.
int Pack(const Command& cmd, Progress& progress, std::string& log) {
    int code = 0;
    CollectOptions co;
    co.baseDir = cmd.dir;
    co.junkPaths = cmd.Has("-j");
    co.recurse = cmd.Has("-r");
    co.archive = cmd.archive;
    // Cabinet name -> file on disk, in the order the names came.
    std::vector<std::pair<std::string, std::string>> files;
    // Maps a name to its position in files, so adding the same cabinet name again replaces its
    // disk path but keeps its first position.
    std::map<std::string, size_t> index;
    auto add = [&](const std::string& stored, const std::string& disk) {
        const std::string name = CabName(stored);
        auto it = index.find(name);
        if (it != index.end()) {
            files[it->second].second = disk;
            return;
        }
        index[name] = files.size();
        files.emplace_back(name, disk);
    };
    std::vector<std::pair<std::string, std::string>> fresh;
    for (const PackItem& it : CollectItems(cmd.files, co, log, code)) {
        // Folders hold no data in a cabinet; when -r walked them, their files arrive as separate
        // items.
        if (it.isDir)
            continue;
        // Cabinets hold regular files: a link is packed as the file it points to.
        if (!IsRegularFile(it.disk)) {
            log += "Skipped (not a regular file): " + it.disk + "\n";
            continue;
        }
        fresh.emplace_back(it.stored, it.disk);
    }
    // Stops before anything is written. If every name was missing, the code CollectItems set is
    // returned; otherwise ARC_ERROR_FILE_NOT_FOUND.
    if (fresh.empty()) {
        log += "Nothing to pack\n";
        return code ? code : ARC_ERROR_FILE_NOT_FOUND;
    }
    // The new cabinet is made in the work folder (-h) when given; it is renamed over
    // the cabinet, so that folder must be on the cabinet's file system.
    std::string scratchNear = cmd.archive;
    // When -h is given more than once, the last one decides; a bare "-h" is ignored.
    for (const std::string& sw : cmd.switches)
        if (sw.rfind("-h", 0) == 0 && sw.size() > 2) {
            std::string work = sw.substr(2);
            // Trailing slashes go, but a lone "/" stays; for example, "/tmp/w//" becomes "/tmp/w".
            while (work.size() > 1 && work.back() == '/')
                work.pop_back();
            if (!IsWorkFolderFor(work, cmd.archive)) {
                log +=
                    "The work folder " + work + " is not a folder on the cabinet's file system\n";
                return ARC_ERROR_ARC_FILE_OPEN;
            }
            // ScratchDir takes the folder of its argument, so a file name is appended. For the
            // root this gives "/cabinet", whose folder is "/".
            scratchNear = (work == "/" ? "" : work) + "/cabinet";
        }
    ScratchDir scratch(scratchNear);
    progress.Open(cmd.archive);
    // A cabinet that is missing, or not a regular file, means the new one holds only the fresh
    // files.
    if (IsRegularFile(cmd.archive)) {
        // The entries already there come back from a copy unpacked beside the cabinet.
        arc::ExtractRequest req;
        req.archive = cmd.archive;
        req.root = scratch.Path() + "/old";
        req.existing = Existing::Replace;
        // An empty target makes Send do nothing, so unpacking the old entries reports no progress
        // and cannot be cancelled.
        Progress quiet{ProgressTarget{}};
        std::string oldLog;
        // Any read failure ends the pack with the reader's code, and the cabinet is left
        // untouched.
        if (int rc = arc::ExtractArchive(Family::Cab, req, quiet, oldLog)) {
            log += oldLog + "Cannot read the cabinet " + cmd.archive + "\n";
            return rc;
        }
        std::error_code ec;
        // The error_code overloads end the walk at the first error instead of throwing. Relative
        // paths come with '/', which add turns into '\'.
        for (auto it = std::filesystem::recursive_directory_iterator(req.root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file())
                add(std::filesystem::relative(it->path(), req.root).string(), it->path().string());
    }
    // Added after the old entries, so a fresh file replaces an old entry of the same name.
    for (const auto& [stored, disk] : fresh)
        add(stored, disk);
    // libgcab marks every name beyond ASCII as UTF-8; a name in another encoding would be
    // stored as broken UTF-8, which readers turn into an empty or replaced name. Such a
    // name (a file's, or an entry's of the cabinet) fails the pack and the cabinet stays.
    for (const auto& [name, disk] : files)
        if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
            log +=
                "Cannot store a name that is not UTF-8 in a cabinet: " + PrintableName(name) + "\n";
            return ARC_ERROR_NOT_SUPPORT;
        }

    // GPtr releases all three objects on every return path.
    GPtr<GCabCabinet> cabinet(gcab_cabinet_new());
    GPtr<GCabFolder> folder(gcab_folder_new(GCAB_COMPRESSION_MSZIP));
    GPtr<GCancellable> cancel(g_cancellable_new());
    // failed and failure keep their defaults until OnFile records a cancel.
    WriteState state{&progress, cancel.get(), {}};
    // Each file's size when it was added; the cabinet's record must match it, and the
    // file must still have it after it was packed.
    struct Added {
        GCabFile* file; // held by the folder
        std::string disk;
        uint64_t size;
    };
    std::vector<Added> added;
    for (const auto& [name, disk] : files) {
        struct stat before {};
        // The size is taken before libgcab sees the file, so it can be compared after the write.
        if (stat(disk.c_str(), &before) != 0) {
            log += "Cannot read " + disk + ": " + Errno() + "\n";
            return ARC_ERROR_FILE_OPEN;
        }
        GPtr<GFile> gf(g_file_new_for_path(disk.c_str()));
        GPtr<GCabFile> cf(gcab_file_new_with_file(name.c_str(), gf.get()));
        GError* error = nullptr;
        // FALSE asks for no recursion, and no cancellable is given; Message frees the GError.
        if (!gcab_folder_add_file(folder.get(), cf.get(), FALSE, nullptr, &error)) {
            log += "Cannot add " + disk + ": " + Message(error) + "\n";
            return ARC_ERROR_FILE_OPEN;
        }
        // OnFile sees only cabinet names, and this map lets it find the file on disk again.
        state.diskOf[name] = disk;
        added.push_back({cf.get(), disk, static_cast<uint64_t>(before.st_size)});
    }
    GError* error = nullptr;
    // Every file goes into this one MSZIP folder.
    if (!gcab_cabinet_add_folder(cabinet.get(), folder.get(), &error)) {
        log += "Cannot make the cabinet: " + Message(error) + "\n";
        return ARC_ERROR_CANNOT_WRITE;
    }
    // The new cabinet is written inside the scratch folder, so any failure leaves only scratch
    // files, which ScratchDir deletes.
    const std::string temp = scratch.Path() + "/new.cab";
    GPtr<GFile> out(g_file_new_for_path(temp.c_str()));
    GPtr<GFileOutputStream> stream(
        g_file_replace(out.get(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, &error));
    if (!stream) {
        log += "Cannot write beside " + cmd.archive + ": " + Message(error) + "\n";
        return ARC_ERROR_ARC_FILE_OPEN;
    }
    // The callback failure is checked before written: a cancel also makes the write fail, and
    // libgcab's message would hide the real cause.
    const gboolean written = gcab_cabinet_write_simple(cabinet.get(), G_OUTPUT_STREAM(stream.get()),
                                                       &OnFile, &state, cancel.get(), &error);
    if (state.failed) {
        if (error)
            g_error_free(error);
        log += state.failure.message;
        return state.failure.code;
    }
    if (!written) {
        log += "Cannot write the cabinet: " + Message(error) + "\n";
        return ARC_ERROR_CANNOT_WRITE;
    }
    // Each file must still have its earlier size, and libgcab must have recorded that same size.
    // For example, a 100-byte file that grew to 120 fails with "grew". An unreadable file gives
    // now 0 and is reported as shrank.
    for (const Added& a : added) {
        struct stat after {};
        const bool readable = stat(a.disk.c_str(), &after) == 0;
        const uint64_t now = readable ? static_cast<uint64_t>(after.st_size) : 0;
        if (!readable || now != a.size || gcab_file_get_size(a.file) != a.size) {
            log += a.disk + (now > a.size ? " grew" : " shrank") + " while it was packed\n";
            return ARC_ERROR_FILE_OPEN;
        }
    }
    // Closed only after the size checks; on any earlier return, new.cab goes away with the scratch
    // folder.
    if (!g_output_stream_close(G_OUTPUT_STREAM(stream.get()), nullptr, &error)) {
        log += "Cannot write the cabinet: " + Message(error) + "\n";
        return ARC_ERROR_CANNOT_WRITE;
    }
    // fsync through a fresh descriptor flushes new.cab before the rename, so the cabinet name does
    // not point at unflushed data after a crash.
    const int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    // rename swaps the cabinet in one step and works only within one file system, which is why the
    // scratch folder sits beside the cabinet or in a checked work folder.
    if (!synced || rename(temp.c_str(), cmd.archive.c_str()) != 0) {
        log += "Cannot write " + cmd.archive + ": " + Errno() + "\n";
        return ARC_ERROR_CANNOT_WRITE;
    }
    // Only the fresh names are logged, not the old entries carried over.
    for (const auto& [stored, disk] : fresh)
        log += "Packed " + stored + "\n";
    // Reached only on success; End swallows a cancel, since the cabinet is already in place.
    progress.End();
    return code;
}

// Writes one "name size" line per entry; unlike LogListing, folders get no trailing '/'.
int List(const Command& cmd, std::string& log) {
    std::vector<EntryMeta> entries;
    if (int rc = arc::ListArchive(Family::Cab, cmd.archive, entries)) {
        log += "Cannot read the cabinet " + cmd.archive + "\n";
        return rc;
    }
    for (const EntryMeta& e : entries)
        log += e.name + " " + std::to_string(e.size) + "\n";
    return 0;
}

} // namespace

int RunCommand(const std::string& line, const ProgressTarget& target, std::string& log) {
    Command cmd;
    std::string message;
    // A parse error comes back with its own message and code, returned unchanged.
    if (int rc = arc::more::ParseCommand(line, true, cmd, message, 'h')) {
        log += message;
        return rc;
    }
    const std::string v = cmd.verb;
    // -f passes this check, so it gets the not-supported answer at the end rather than "Unknown
    // command".
    if (v != "-a" && v != "-x" && v != "-t" && v != "-l" && v != "-f") {
        log += "Unknown command: " + v + "\n";
        return ARC_ERROR_COMMAND_NAME;
    }
    // -o overwrite on extraction, -i no progress window (none is ever shown), -r walk
    // folders, -j names without folders, -h"dir/" work folder; any other is refused.
    // A switch given with a verb it does nothing for is refused too: -r and -h pack, -o
    // extracts, -j does both.
    const std::string unknown =
        arc::more::UnknownSwitch(cmd, v == "-a" ? std::vector<std::string>{"-i", "-r", "-j", "-h*"}
                                      : v == "-x" ? std::vector<std::string>{"-o", "-i", "-j"}
                                                  : std::vector<std::string>{"-i"});
    // A non-empty result is the refused switch, which is quoted in the message.
    if (!unknown.empty()) {
        log += "Switch not supported with " + v + ": " + unknown + "\n";
        return ARC_ERROR_COMMAND_NAME;
    }
    // Checked after the switches, so a bad switch is reported first even when the cabinet name is
    // missing.
    if (cmd.archive.empty()) {
        log += "No cabinet name\n";
        return ARC_ERROR_NOT_FILENAME;
    }
    // One Progress serves the chosen verb; -t and -l never use it.
    Progress progress(target);
    if (v == "-a") {
        // Failures thrown inside Pack, from ScratchDir or from the progress target, become the
        // return code here.
        try {
            return Pack(cmd, progress, log);
        } catch (const Failure& f) {
            log += f.message;
            return f.code;
        }
    }
    if (v == "-x") {
        arc::ExtractRequest req;
        req.archive = cmd.archive;
        // With no base folder, OutputRoot gives ".".
        req.root = OutputRoot(cmd.dir);
        req.patterns = cmd.files;
        // -j flattens paths; -o chooses Replace, and otherwise existing files are kept.
        req.withPaths = !cmd.Has("-j");
        req.existing = cmd.Has("-o") ? Existing::Replace : Existing::Keep;
        return arc::ExtractArchive(Family::Cab, req, progress, log);
    }
    if (v == "-t") {
        // The file is checked first, so a missing cabinet gives ARC_ERROR_ARC_FILE_OPEN rather
        // than the damage message.
        if (int rc = RequireArchiveFile(cmd.archive, "cabinet", log))
            return rc;
        return LogCheck(arc::CheckArchive(Family::Cab, cmd.archive, true),
                        "The cabinet is damaged or not a cabinet", log);
    }
    if (v == "-l")
        return List(cmd, log);
    // Only -f can reach this point.
    log += "Self-extracting cabinets are not offered\n";
    return ARC_ERROR_NOT_SUPPORT;
}

} // namespace qd::cab
