/*
 * Carries out one 7z command line: ParseCommand splits it into a Command, RunCommand refuses
 * switches that do not fit the verb and then dispatches. For a and u, Update gathers the files to
 * pack and builds a NewArchive, a temporary file whose writer first receives the old archive's
 * entries through CopyOldEntries and then the new items through WriteItem; Commit renames it over
 * the target. Delete runs the same path, keeping only the entries that no name matches. Extract,
 * test and list are handed to the shared arc helpers. Update and Delete report their errors by
 * throwing Failure, which RunCommand turns into a code and a message.
 */
#include "szcmd.h"
#include "szwrite.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <sys/stat.h>
#include <system_error>

namespace qd::sevenzip {

using namespace qd::arc;
using arc::Existing;
using arc::Family;

namespace {

// A quoted word counts as a switch only for -x!, or for -w and -o followed by something and ending
// in '/'. For example, a quoted "-odir/" is a switch, while a quoted "-odir" becomes the archive
// name.
bool QuotedSwitch(const std::string& t) {
    if (t.rfind("-x!", 0) == 0)
        return true;
    return (t.rfind("-w", 0) == 0 || t.rfind("-o", 0) == 0) && t.size() > 2 && t.back() == '/';
}

// Keeps a lone "/" so that the root stays the root: "out//" gives "out", and "/" stays "/".
std::string WithoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

} // namespace

// The first word is always the verb, even when it begins with '-'. Switches are read until the
// first word that is not a switch, which becomes the archive; every later word is a name, even one
// beginning with '-'. Without such a word, cmd.archive stays empty and RunCommand refuses the
// line.
int ParseCommand(const std::string& line, Command& cmd, std::string& message) {
    const std::vector<Word> words = SplitWords(line);
    size_t i = 0;
    if (i < words.size())
        cmd.verb = words[i++].text;
    for (; i < words.size(); ++i) {
        const Word& w = words[i];
        const std::string& t = w.text;
        if (t.empty())
            continue;
        // An unquoted word that does not begin with '-', or a quoted word that is not a quoted
        // switch, ends the switches.
        if (t[0] != '-' || (w.quoted && !QuotedSwitch(t))) {
            cmd.archive = t;
            ++i;
            break;
        }
        // The switch's kind, for the check against the verb below.
        cmd.given.push_back(t.rfind("-x!", 0) == 0   ? "-x!"
                            : t.rfind("-ao", 0) == 0 ? "-ao"
                            : t.rfind("-o", 0) == 0  ? "-o"
                            : t.rfind("-w", 0) == 0  ? "-w"
                                                     : t);
        // A bare "-o" or "-w" (size 2) matches none of the branches and is refused by the last
        // one.
        if (t.rfind("-o", 0) == 0 && t.size() > 2) {
            cmd.outDir = WithoutTrailingSlashes(t.substr(2));
        } else if (t.rfind("-w", 0) == 0 && t.size() > 2) {
            cmd.workDir = WithoutTrailingSlashes(t.substr(2));
        } else if (t.rfind("-x!", 0) == 0) {
            // An "-x!" with nothing after it is accepted but adds no pattern.
            if (t.size() > 3)
                cmd.excludes.push_back(t.substr(3));
        } else if (t == "-aoa" || t == "-aos" || t == "-aou") {
            // Keeps only the letter after "-ao" ("a", "s" or "u"); any other -ao form, such as
            // "-aot", falls through to the refusal.
            cmd.overwrite = t.substr(3);
        } else if (t == "-y") {
            cmd.yes = true;
        } else if (t == "-r") {
            cmd.recurse = true;
        } else if (t == "-r-") {
            cmd.recurse = false;
        } else if (t == "-ms=off" || t == "-hide") {
            // -ms=off is accepted although the writer keeps all data in one block;
            // -hide: no progress window is ever shown.
        } else {
            message = "Switch not supported: " + t + "\n";
            return ARC_ERROR_COMMAND_NAME;
        }
    }
    // Switches always come before the archive, so the -o folder is already known when the names
    // are added. The first name that fails stops the parse with its code.
    for (; i < words.size(); ++i)
        if (int rc = AddFileWord(words[i], cmd.outDir, cmd.files, message))
            return rc;
    return 0;
}

namespace {

// A name is left out when any -x! pattern matches it.
bool Excluded(const Command& cmd, const std::string& name) {
    for (const std::string& x : cmd.excludes)
        if (MatchName(x, name))
            return true;
    return false;
}

// The size of the archive file when there is one, else 0.
uint64_t ArchiveFileSize(const std::string& path) {
    // stat follows links. A missing path or a non-regular file gives 0, which Update and Delete
    // use only as a size hint.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

// Streams `left` bytes from the reader or the file descriptor into the writer.
void CopyData(SevenZipWriter& out, archive* in, int fd, uint64_t want, Progress& progress,
              const std::string& what) {
    // With a reader, data is read until archive_read_data returns 0 and `want` is not used. With a
    // descriptor, at most `want` bytes are read, and an early end of file stops the loop.
    char buf[65536];
    uint64_t done = 0;
    for (;;) {
        ssize_t n;
        if (in != nullptr) {
            n = archive_read_data(in, buf, sizeof buf);
            if (n < 0)
                throw Failure{ARC_ERROR_CANNOT_READ,
                              "The old archive is damaged at " + what + "\n"};
        } else {
            if (done >= want)
                break;
            // The read is capped at what is still wanted, so a file that grew after its size was
            // taken is not read past that size.
            n = read(fd, buf, std::min<uint64_t>(sizeof buf, want - done));
            if (n < 0) {
                // An interrupted read is retried without counting anything.
                if (errno == EINTR)
                    continue;
                throw Failure{ARC_ERROR_FILE_OPEN, "Cannot read " + what + ": " + Errno() + "\n"};
            }
            if (n == 0)
                break;
        }
        if (n == 0)
            break;
        out.Write(reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(n));
        done += static_cast<uint64_t>(n);
        // Advance gets the running total, not the size of this block.
        progress.Advance(done);
    }
    // The entry's header holds the size taken before reading.
    if (in == nullptr)
        RequireSizeUnchanged(fd, what, want, done);
    // The closing call, with true, comes once the whole entry has been written.
    progress.Advance(done, true);
}

// A new archive in a temporary file beside the target; Commit renames it into place.
// Whatever fails, from the writer's start on, the temporary and its descriptor go.
class NewArchive {
public:
    // The new archive is written in `workDir` when given (it must be a folder on the
    // archive's file system, as the finished file is renamed into place), else beside
    // the target. `sizeHint`: the bytes of data expected, for the writer's window.
    NewArchive(const std::string& target, const std::string& workDir, uint64_t sizeHint)
        : target_(target) {
        // Without -w, the temporary goes in the target's own folder. rename cannot move a file
        // across file systems, so this keeps Commit's rename possible.
        std::string dir = DirOf(target);
        if (!workDir.empty()) {
            if (!IsWorkFolderFor(workDir, target))
                throw Failure{ARC_ERROR_ARC_FILE_OPEN,
                              "The work folder " + workDir +
                                  " is not a folder on the archive's file system\n"};
            dir = workDir;
        }
        // mkstemp rewrites the XXXXXX in place, so the path must be a writable buffer. The root is
        // special-cased to avoid a "//" prefix.
        temp_.path = (dir == "/" ? "" : dir) + "/.7-zip32.XXXXXX";
        temp_.fd = mkstemp(temp_.path.data());
        if (temp_.fd < 0) {
            // The path is cleared so that Temp's destructor does not unlink the unfilled template
            // name.
            temp_.path.clear();
            throw Failure{ARC_ERROR_ARC_FILE_OPEN,
                          "Cannot write beside " + target + ": " + Errno() + "\n"};
        }
        // temp_ is already constructed here, so if the writer throws, its destructor still closes
        // and removes the temporary.
        try {
            w_ = std::make_unique<SevenZipWriter>(temp_.fd, 0, SevenZipWriter::kChunkSize,
                                                  SevenZipWriter::kReach, sizeHint);
        } catch (const std::bad_alloc&) {
            throw Failure{ARC_ERROR_CANNOT_WRITE,
                          "Not enough memory (address space) for the 7z writer\n"};
        } catch (const std::system_error& e) {
            throw Failure{ARC_ERROR_CANNOT_WRITE,
                          std::string("Cannot start the 7z writer: ") + e.what() + "\n"};
        }
    }
    // The writer (its threads) stops before the temporary goes.
    ~NewArchive() { w_.reset(); }
    // Valid only until Commit, which resets the writer.
    SevenZipWriter& Writer() { return *w_; }

    // The order matters. Finish writes the rest of the archive, and the reset stops the writer
    // before the descriptor is synced. fsync runs before rename, so the renamed file holds the
    // data. If any step throws, Temp's destructor removes the temporary and the old archive stays
    // in place.
    void Commit() {
        w_->Finish();
        w_.reset();
        const int fd = temp_.fd;
        if (fsync(fd) != 0)
            throw Failure{ARC_ERROR_CANNOT_WRITE, "Cannot write the archive: " + Errno() + "\n"};
        // umask can be read only by setting it, so the second call restores it. mkstemp creates
        // the file with mode 0600; fchmod gives it the mode a newly created file would normally
        // get.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        // The descriptor is closed before the file is renamed.
        temp_.Close();
        if (rename(temp_.path.c_str(), target_.c_str()) != 0)
            throw Failure{ARC_ERROR_CANNOT_WRITE,
                          "Cannot write " + target_ + ": " + Errno() + "\n"};
        // Clearing the path keeps Temp's destructor from unlinking the archive that was just
        // renamed.
        temp_.path.clear(); // it is the archive now
    }

private:
    // The temporary file: closed and removed unless it became the archive.
    struct Temp {
        std::string path;
        // -1 means there is no descriptor; Close can be called again safely.
        int fd = -1;
        Temp() = default;
        Temp(const Temp&) = delete;
        Temp& operator=(const Temp&) = delete;
        void Close() {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
        ~Temp() {
            Close();
            if (!path.empty())
                unlink(path.c_str());
        }
    };

    std::string target_;
    Temp temp_; // declared before the writer, so that it outlives it
    std::unique_ptr<SevenZipWriter> w_;
};

// Copies the entries of the existing archive for which keep(name) holds. Returns the
// names of the entries left out.
std::vector<std::string> CopyOldEntries(const std::string& path, SevenZipWriter& out,
                                        const std::function<bool(const std::string&)>& keep,
                                        Progress& progress) {
    // The Closer frees the reader on every exit, including the Failures thrown below. Entries that
    // are dropped have their data left unread and are skipped by the next header call.
    std::vector<std::string> dropped;
    archive* in = archive_read_new();
    archive_read_support_format_7zip(in);
    struct Closer {
        archive* a;
        ~Closer() { archive_read_free(a); }
    } closer{in};
    {
        Utf8Ctype utf8;
        if (archive_read_open_filename(in, path.c_str(), 65536) != ARCHIVE_OK)
            throw Failure{ARC_ERROR_NOT_ARC_FILE, "Not a 7z archive: " + path + "\n"};
    }
    archive_entry* e = nullptr;
    for (;;) {
        int rc;
        std::string name;
        {
            // The names come as UTF-8 whatever the user's locale.
            Utf8Ctype utf8;
            rc = archive_read_next_header(in, &e);
            // ARCHIVE_WARN and better still give a usable entry, so a warning does not stop the
            // copy.
            if (rc >= ARCHIVE_WARN) {
                const char* n = EntryText(archive_entry_pathname_utf8, e);
                if (!n)
                    n = EntryText(archive_entry_pathname, e);
                name = n ? n : "";
            }
        }
        // End of file is checked outside the locale scope, after the name has been read.
        if (rc == ARCHIVE_EOF)
            break;
        if (rc < ARCHIVE_WARN)
            throw Failure{ARC_ERROR_CANNOT_READ, "The archive is damaged: " + path + "\n"};
        // Trailing slashes are stripped so that "dir/" compares equal to "dir" in keep. A lone "/"
        // is kept.
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        if (!keep(name)) {
            dropped.push_back(name);
            continue;
        }
        SzEntry se;
        se.name = name;
        se.isDir = archive_entry_filetype(e) == AE_IFDIR;
        se.mode = archive_entry_mode(e);
        se.hasMtime = archive_entry_mtime_is_set(e);
        se.mtime = archive_entry_mtime(e);
        se.mtimeNs = static_cast<uint32_t>(archive_entry_mtime_nsec(e));
        out.Add(se);
        // A link's target is stored as its entry's data, as WriteItem does. Directories and empty
        // files have no data to copy.
        if (archive_entry_filetype(e) == AE_IFLNK) {
            const char* target = EntryText(archive_entry_symlink, e);
            if (target != nullptr)
                out.Write(reinterpret_cast<const uint8_t*>(target), std::strlen(target));
        } else if (archive_entry_filetype(e) == AE_IFREG && archive_entry_size(e) > 0) {
            progress.BeginFile(path, name, static_cast<uint64_t>(archive_entry_size(e)));
            CopyData(out, in, -1, 0, progress, name);
        }
    }
    return dropped;
}

// When a link cannot be read or a file cannot be opened, the error is logged and the item is
// skipped, and packing goes on. `code` keeps the first error. Everything that can fail is checked
// before Add, so a failed item leaves no entry behind.
void WriteItem(SevenZipWriter& out, const PackItem& it, Progress& progress, std::string& log,
               int& code) {
    SzEntry se;
    se.name = it.stored;
    se.isDir = it.isDir;
    se.mode = it.st.st_mode;
    se.hasMtime = true;
    se.mtime = it.st.st_mtim.tv_sec;
    se.mtimeNs = static_cast<uint32_t>(it.st.st_mtim.tv_nsec);
    std::string link;
    int fd = -1;
    if (it.isLink) {
        if (!ReadLinkTarget(it.disk, link)) {
            log += "Cannot read the link " + it.disk + "\n";
            code = code ? code : ARC_ERROR_FILE_OPEN;
            return;
        }
    } else if (!it.isDir) {
        // O_NOFOLLOW makes the open fail if the path has become a link since it was collected,
        // instead of reading the link's target.
        fd = open(it.disk.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            log += "Cannot open " + it.disk + ": " + Errno() + "\n";
            code = code ? code : ARC_ERROR_FILE_OPEN;
            return;
        }
    }
    // The descriptor is closed even when CopyData throws.
    struct FdCloser {
        int fd;
        ~FdCloser() {
            if (fd >= 0)
                close(fd);
        }
    } fdCloser{fd};
    out.Add(se);
    if (it.isLink)
        out.Write(reinterpret_cast<const uint8_t*>(link.data()), link.size());
    if (fd >= 0) {
        const uint64_t size = static_cast<uint64_t>(it.st.st_size);
        progress.BeginFile(it.disk, it.stored, size);
        CopyData(out, nullptr, fd, size, progress, it.disk);
    }
    log += "Packed " + it.stored + "\n";
}

int Update(const Command& cmd, Progress& progress, std::string& log) {
    int code = 0;
    CollectOptions co;
    co.baseDir = cmd.outDir;
    co.recurse = cmd.recurse;
    co.archive = cmd.archive;
    std::vector<PackItem> items;
    for (PackItem& it : CollectItems(cmd.files, co, log, code))
        if (!Excluded(cmd, it.stored))
            items.push_back(std::move(it));
    if (items.empty()) {
        log += "Nothing to pack\n";
        // An error from collecting the files takes priority over "file not found".
        return code ? code : ARC_ERROR_FILE_NOT_FOUND;
    }
    std::set<std::string> replaced;
    // The data expected: the files' sizes and what the old archive holds, at least its size.
    uint64_t expected = ArchiveFileSize(cmd.archive);
    for (const PackItem& it : items) {
        replaced.insert(it.stored);
        // Directories add no data, and a negative size counts as 0.
        if (!it.isDir)
            expected += static_cast<uint64_t>(std::max<off_t>(it.st.st_size, 0));
    }
    NewArchive na(cmd.archive, cmd.workDir, expected);
    progress.Open(cmd.archive);
    // When there is no archive yet, or the path is not a regular file, the new archive holds only
    // the new items.
    if (IsRegularFile(cmd.archive))
        CopyOldEntries(
            cmd.archive, na.Writer(),
            [&](const std::string& name) { return replaced.count(name) == 0; }, progress);
    for (const PackItem& it : items)
        WriteItem(na.Writer(), it, progress, log, code);
    na.Commit();
    progress.End();
    return code;
}

// If no entry matches, the function returns before Commit. The NewArchive destructor then discards
// the temporary, and the old archive stays as it was.
int Delete(const Command& cmd, Progress& progress, std::string& log) {
    if (cmd.files.empty()) {
        log += "No names to delete\n";
        return ARC_ERROR_FILE_NOT_FOUND;
    }
    if (int rc = RequireArchiveFile(cmd.archive, "archive", log))
        return rc;
    NewArchive na(cmd.archive, cmd.workDir, ArchiveFileSize(cmd.archive));
    progress.Open(cmd.archive);
    const auto dropped = CopyOldEntries(
        cmd.archive, na.Writer(),
        [&](const std::string& name) {
            for (const std::string& f : cmd.files)
                if (MatchName(f, name) && !Excluded(cmd, name))
                    return false;
            return true;
        },
        progress);
    if (dropped.empty()) {
        log += "No entry matches the names given\n";
        return ARC_ERROR_FILE_NOT_FOUND;
    }
    na.Commit();
    // "Deleted" lines are logged only once the new archive is in place.
    for (const std::string& name : dropped)
        log += "Deleted " + name + "\n";
    progress.End();
    return 0;
}

int List(const Command& cmd, std::string& log) {
    std::vector<EntryMeta> entries;
    return arc::LogListing(arc::ListArchive(Family::SevenZip, cmd.archive, entries), cmd.archive,
                           entries, log);
}

} // namespace

namespace {

// The switches each verb acts on; -ms=off and -hide go with every verb, as the driver
// writes -ms=off on every line. Verbs not listed are refused below.
bool SwitchFitsVerb(const std::string& verb, const std::string& sw) {
    // A one-letter verb is matched against the letter groups regardless of case. Any other verb
    // passes here, so RunCommand can refuse it as unknown. Switches are checked by kind: "-aoa" is
    // checked as "-ao", so "x -w/tmp/" is refused because the "xe" set lacks "-w".
    if (sw == "-ms=off" || sw == "-hide")
        return true;
    static const std::vector<std::pair<std::string, std::set<std::string>>> acted = {
        {"au", {"-o", "-w", "-x!", "-r", "-r-"}},
        {"d", {"-w", "-x!"}},
        {"xe", {"-o", "-x!", "-ao", "-y"}},
        {"tl", {}},
    };
    for (const auto& [verbs, switches] : acted)
        if (verb.size() == 1 &&
            verbs.find(static_cast<char>(std::tolower(static_cast<unsigned char>(verb[0])))) !=
                std::string::npos)
            return switches.count(sw) != 0;
    return true;
}

} // namespace

// The order is: parse, check each switch against the verb, require an archive name, then dispatch.
// Only Update and Delete run inside the try block, where Failure and bad_alloc become a code and a
// message.
int RunCommand(const std::string& line, const ProgressTarget& target, std::string& log) {
    Command cmd;
    std::string message;
    if (int rc = ParseCommand(line, cmd, message)) {
        log += message;
        return rc;
    }
    for (const std::string& sw : cmd.given)
        if (!SwitchFitsVerb(cmd.verb, sw)) {
            log += "Switch not supported with " + cmd.verb + ": " + sw + "\n";
            return ARC_ERROR_COMMAND_NAME;
        }
    if (cmd.archive.empty()) {
        log += "No archive name\n";
        return ARC_ERROR_NOT_FILENAME;
    }
    Progress progress(target);
    const std::string& v = cmd.verb;
    try {
        if (v == "a" || v == "u" || v == "A" || v == "U")
            return Update(cmd, progress, log);
        if (v == "d" || v == "D")
            return Delete(cmd, progress, log);
    } catch (const Failure& f) {
        log += f.message;
        return f.code;
    } catch (const std::bad_alloc&) {
        log += "Not enough memory (address space) to pack\n";
        return ARC_ERROR_CANNOT_WRITE;
    }
    if (v == "x" || v == "e" || v == "X" || v == "E") {
        arc::ExtractRequest req;
        req.archive = cmd.archive;
        req.root = OutputRoot(cmd.outDir);
        req.patterns = cmd.files;
        req.excludes = cmd.excludes;
        req.withPaths = v == "x" || v == "X";
        // -y applies only when no -ao switch is given. For example, "-aos -y" leaves overwrite as
        // "s" and gives Keep.
        if (cmd.overwrite == "a")
            req.existing = Existing::Replace;
        else if (cmd.overwrite == "u")
            req.existing = Existing::Rename;
        else if (cmd.overwrite.empty() && cmd.yes)
            req.existing = Existing::Replace;
        else
            req.existing = Existing::Keep;
        return arc::ExtractArchive(Family::SevenZip, req, progress, log);
    }
    // Test requires the archive file first; the listing does its own opening.
    if (v == "t" || v == "T") {
        if (int rc = RequireArchiveFile(cmd.archive, "archive", log))
            return rc;
        return LogCheck(arc::CheckArchive(Family::SevenZip, cmd.archive, true),
                        "The archive is damaged or not a 7z archive", log);
    }
    if (v == "l" || v == "L")
        return List(cmd, log);
    // This is reached by verbs such as "q" or "ab", whose switches SwitchFitsVerb let through.
    log += "Unknown command: " + v + "\n";
    return ARC_ERROR_COMMAND_NAME;
}

} // namespace qd::sevenzip
