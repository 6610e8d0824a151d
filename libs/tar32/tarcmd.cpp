/*
 * Parses the tar32 command line into a Command and carries out its verb. c builds a restricted pax
 * stream with libarchive in a temporary file: bzip2 comes from libarchive's filter, while gzip
 * comes from ParallelGzip, fed through GzipOutput's callbacks. x, t and l go to the shared
 * extract, check and list routines. RunCommand parses with a verb and checks which switches suit
 * it before it touches any file. ArchiveType identifies a file by reading it first as tar behind
 * any filter, then as raw filtered data; it answers the exported type query and checks -z and -B
 * on x.
 */
#include "tarcmd.h"

#include "arcread.h"
#include "pdeflate.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace qd::tar {

using namespace qd::arc;

namespace {

// Takes one or two decimal digits with a value of at most 9: "6" gives 6, "09" gives 9, and "10"
// and "" fail. When the digits parse, level is written even if the check then fails.
bool ParseLevel(const std::string& digits, int& level) {
    if (digits.empty() || digits.size() > 2)
        return false;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    level = std::atoi(digits.c_str());
    return level <= 9;
}

} // namespace

// Reads the words once, in order. An unquoted word of two or more characters that starts with '-'
// is a switch. When hasVerb is set, the first other word is the verb. Each later word goes to
// AddFileWord together with cmd.dir as it stands at that word. Returns 0, or the first error code
// with its text in message.
int ParseCommand(const std::string& line, bool hasVerb, Command& cmd, std::string& message) {
    const std::vector<Word> words = SplitWords(line);
    bool verbDone = !hasVerb;
    for (size_t i = 0; i < words.size(); ++i) {
        const Word& w = words[i];
        const std::string& t = w.text;
        // A lone "-" and every quoted word are not switches; they become the verb or a name.
        if (!w.quoted && t.size() > 1 && t[0] == '-') {
            const size_t eq = t.find('=');
            // Records the switch's key for RunCommand's check against the verb. The key runs up to
            // and including '=' when the word has one; it is the first two characters for -z and
            // -B with any level, so "-z9" is kept as "-z"; otherwise it is the whole word.
            cmd.given.push_back(eq != std::string::npos        ? t.substr(0, eq + 1)
                                : (t[1] == 'z' || t[1] == 'B') ? t.substr(0, 2)
                                                               : t);
            // The next word is the value even when it is quoted or starts with '-'; i then steps
            // past it.
            if (t == "-f" || t == "-o") {
                if (i + 1 >= words.size()) {
                    message = "The switch " + t + " needs a value\n";
                    return ARC_ERROR_COMMAND_NAME;
                }
                (t == "-f" ? cmd.archive : cmd.dir) = words[++i].text;
            } else if (t[1] == 'z' || t[1] == 'B') {
                cmd.compression = t[1];
                // -1 means no level was given. Create turns it into 6 for gzip and into 9 for
                // bzip2; a bzip2 level of 0 also becomes 9. A later -z or -B replaces both the
                // kind and the level.
                cmd.level = -1;
                if (t.size() > 2 && !ParseLevel(t.substr(2), cmd.level)) {
                    message = "Bad compression level: " + t + "\n";
                    return ARC_ERROR_COMMAND_NAME;
                }
            } else if (t.rfind("--use-directory=", 0) == 0) {
                // Only the exact value "0" turns the option off; any other text, empty included,
                // leaves it on.
                cmd.useDirectory = t.substr(16) != "0";
            } else if (t.rfind("--check-all-path=", 0) == 0) {
                cmd.checkAllPaths = t.substr(17) != "0";
            } else if (t == "-AH" || t == "-I") {
                // Whichever of -AH and -I comes later wins.
                cmd.hidden = t == "-AH";
            } else if (t != "--display-dialog=0") {
                message = "Switch not supported: " + t + "\n";
                return ARC_ERROR_COMMAND_NAME;
            }
            continue;
        }
        if (!verbDone) {
            cmd.verb = t;
            verbDone = true;
            continue;
        }
        if (int rc = AddFileWord(w, cmd.dir, cmd.files, message))
            return rc;
    }
    return 0;
}

namespace {

// The gzip layer of a .tgz: libarchive writes the tar stream into these callbacks and
// the stream is compressed on every CPU into the archive file.
struct GzipOutput {
    // The temporary archive file; Put writes the compressed bytes straight into it.
    int fd = -1;
    int level = 6;
    // Created in Open, so it exists only once libarchive has opened the output; Close checks for
    // null because of this.
    std::unique_ptr<ParallelGzip> gzip;
    bool abandon = false; // the pack failed: do not finish the stream

    // Loops until all n bytes are out, retrying on EINTR and carrying on after short writes; any
    // other error throws std::runtime_error with the errno text.
    void Put(const uint8_t* p, size_t n) {
        while (n > 0) {
            const ssize_t w = write(fd, p, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                throw std::runtime_error(Errno());
            p += w;
            n -= static_cast<size_t>(w);
        }
    }

    // libarchive's open callback builds the compressor with the chosen level. A failure becomes an
    // archive error with ARCHIVE_FATAL, which archive_write_open returns.
    static int Open(archive* a, void* ud) {
        auto* g = static_cast<GzipOutput*>(ud);
        try {
            g->gzip = std::make_unique<ParallelGzip>(
                g->level, 0, [g](const uint8_t* p, size_t n) { g->Put(p, n); });
        } catch (const std::exception& e) {
            archive_set_error(a, EIO, "%s", e.what());
            return ARCHIVE_FATAL;
        }
        return ARCHIVE_OK;
    }
    // Hands the whole block to the compressor and reports all n bytes as taken, or returns -1 with
    // the error text set.
    static la_ssize_t Write(archive* a, void* ud, const void* buf, size_t n) {
        auto* g = static_cast<GzipOutput*>(ud);
        try {
            g->gzip->Write(static_cast<const uint8_t*>(buf), n);
        } catch (const std::exception& e) {
            archive_set_error(a, EIO, "%s", e.what());
            return -1;
        }
        return static_cast<la_ssize_t>(n);
    }
    // Finishes the gzip stream only for a pack that succeeded: with abandon set, Create deletes
    // the temporary file anyway, so the trailer is skipped.
    static int Close(archive* a, void* ud) {
        auto* g = static_cast<GzipOutput*>(ud);
        if (!g->gzip || g->abandon)
            return ARCHIVE_OK;
        try {
            g->gzip->Finish();
        } catch (const std::exception& e) {
            archive_set_error(a, EIO, "%s", e.what());
            return ARCHIVE_FATAL;
        }
        return ARCHIVE_OK;
    }
};

// Writes a new archive into a temporary file beside the target, renamed over it when
// everything was written.
int Create(const Command& cmd, Progress& progress, std::string& log) {
    // code gathers problems that still leave a finished archive, such as unreadable items; rc,
    // below, holds the first error that abandons it.
    int code = 0;
    CollectOptions co;
    co.baseDir = cmd.dir;
    co.junkPaths = !cmd.useDirectory;
    co.recurse = true;
    co.hidden = cmd.hidden;
    co.archive = cmd.archive;
    const std::vector<PackItem> items = CollectItems(cmd.files, co, log, code);
    if (code == ARC_ERROR_FILE_NOT_FOUND && !cmd.checkAllPaths)
        code = 0; // the missing names were noted in the log
    // With nothing collected, no temporary file is made and the old archive stays. An error code
    // already set is returned instead of FILE_NOT_FOUND.
    if (items.empty()) {
        log += "Nothing to pack\n";
        return code ? code : ARC_ERROR_FILE_NOT_FOUND;
    }
    // The temporary file sits in the archive's own folder, so the final rename stays on one file
    // system; mkstemp fills in the XXXXXX.
    std::string temp = DirOf(cmd.archive) + "/.tar32.XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        log += "Cannot write beside " + cmd.archive + ": " + Errno() + "\n";
        return ARC_ERROR_ARC_FILE_OPEN;
    }
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    GzipOutput gz;
    if (cmd.compression == 'z') {
        // Compressed here rather than by libarchive's filter, to use every CPU.
        gz.fd = fd;
        gz.level = cmd.level < 0 ? 6 : cmd.level;
    } else if (cmd.compression == 'B') {
        archive_write_add_filter_bzip2(a);
        const std::string level = std::to_string(cmd.level < 1 ? 9 : cmd.level);
        archive_write_set_filter_option(a, "bzip2", "compression-level", level.c_str());
    }
    // One byte in the last block means the output is not padded out to a full block after the end.
    archive_write_set_bytes_in_last_block(a, 1);
    int rc = 0;
    // Keeps the first fatal code and logs every message.
    auto fail = [&](int c, const std::string& m) {
        if (rc == 0)
            rc = c;
        log += m + "\n";
    };
    // For gzip, libarchive writes the plain tar stream into GzipOutput; for plain tar and bzip2,
    // it writes to the file itself.
    const int opened =
        cmd.compression == 'z'
            ? archive_write_open(a, &gz, &GzipOutput::Open, &GzipOutput::Write, &GzipOutput::Close)
            : archive_write_open_fd(a, fd);
    // An open failure sets rc, so the loop stops at its first item and control reaches the
    // cleanup.
    if (opened != ARCHIVE_OK) {
        fail(ARC_ERROR_ARC_FILE_OPEN,
             std::string("Cannot write the archive: ") + archive_error_string(a));
    }
    try {
        progress.Open(cmd.archive);
        for (const PackItem& it : items) {
            if (rc)
                break;
            archive_entry* e = archive_entry_new();
            archive_entry_set_pathname_utf8(e, it.stored.c_str());
            archive_entry_copy_stat(e, &it.st);
            // Owner and group names are blanked, so only the numeric ids taken from stat are
            // stored.
            archive_entry_set_uname(e, "");
            archive_entry_set_gname(e, "");
            int in = -1;
            if (it.isLink) {
                std::string target;
                // A link that cannot be read, or a file that cannot be opened, is skipped with a
                // note. The archive is still completed, and code keeps the first such error.
                if (!ReadLinkTarget(it.disk, target)) {
                    log += "Cannot read the link " + it.disk + "\n";
                    archive_entry_free(e);
                    code = code ? code : ARC_ERROR_FILE_OPEN;
                    continue;
                }
                archive_entry_set_symlink(e, target.c_str());
                archive_entry_set_size(e, 0);
            } else if (it.isDir) {
                archive_entry_set_size(e, 0);
            } else {
                in = open(it.disk.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                if (in < 0) {
                    log += "Cannot open " + it.disk + ": " + Errno() + "\n";
                    archive_entry_free(e);
                    code = code ? code : ARC_ERROR_FILE_OPEN;
                    continue;
                }
            }
            int header;
            {
                Utf8Ctype utf8; // the name is written from its UTF-8 in any locale
                header = archive_write_header(a, e);
            }
            // An entry with ARCHIVE_WARN still goes in; anything worse stops the pack, and its
            // open input is closed first.
            if (header < ARCHIVE_WARN) {
                fail(ARC_ERROR_CANNOT_WRITE,
                     std::string("Cannot write the archive: ") + archive_error_string(a));
                archive_entry_free(e);
                if (in >= 0)
                    close(in);
                break;
            }
            archive_entry_free(e);
            if (in >= 0) {
                progress.BeginFile(it.disk, it.stored, static_cast<uint64_t>(it.st.st_size));
                char buf[65536];
                uint64_t done = 0;
                // The header promised st_size bytes: a file that shrank or grew since
                // fails the whole archive rather than being padded or cut.
                const uint64_t want = static_cast<uint64_t>(it.st.st_size);
                try {
                    while (done < want) {
                        // Each read asks for no more than what remains of st_size, so a file that
                        // grew is never read past the size in the header.
                        const ssize_t n =
                            read(in, buf, std::min<uint64_t>(sizeof buf, want - done));
                        if (n < 0) {
                            if (errno == EINTR)
                                continue;
                            throw Failure{ARC_ERROR_FILE_OPEN,
                                          "Cannot read " + it.disk + ": " + Errno() + "\n"};
                        }
                        // End of file before want bytes leaves done short, and
                        // RequireSizeUnchanged is then given done and want.
                        if (n == 0)
                            break;
                        const size_t len = static_cast<size_t>(n);
                        if (archive_write_data(a, buf, len) < 0)
                            throw Failure{ARC_ERROR_CANNOT_WRITE,
                                          std::string("Cannot write the archive: ") +
                                              archive_error_string(a) + "\n"};
                        done += len;
                        progress.Advance(done);
                    }
                    RequireSizeUnchanged(in, it.disk, want, done);
                    progress.Advance(done, true);
                } catch (...) {
                    // The input is closed before the Failure moves on to the outer handler, which
                    // turns it into rc.
                    close(in);
                    throw;
                }
                close(in);
            }
            log += "Packed " + it.stored + "\n";
        }
    } catch (const Failure& f) {
        log += f.message;
        rc = f.code;
    }
    // Set before archive_write_close, which calls GzipOutput::Close, so a failed pack does not
    // finish the gzip stream.
    gz.abandon = rc != 0;
    // A close error is reported only when nothing failed before it.
    if (archive_write_close(a) != ARCHIVE_OK && rc == 0)
        fail(ARC_ERROR_CANNOT_WRITE,
             std::string("Cannot finish the archive: ") + archive_error_string(a));
    archive_write_free(a);
    // The data reaches the disk before the rename puts the file in place.
    if (rc == 0 && fsync(fd) != 0)
        fail(ARC_ERROR_CANNOT_WRITE, "Cannot write the archive: " + Errno());
    if (rc == 0) {
        // umask can only be read by setting it, so it is set to 0 and restored at once. mkstemp
        // made the file 0600; the archive now gets the mode of a new file, e.g. 0644 under umask
        // 022.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    close(fd);
    // Only a complete archive replaces the target; after any failure the temporary file is removed
    // and the old archive stays.
    if (rc == 0 && rename(temp.c_str(), cmd.archive.c_str()) != 0)
        fail(ARC_ERROR_CANNOT_WRITE, "Cannot write " + cmd.archive + ": " + Errno());
    if (rc != 0) {
        unlink(temp.c_str());
        return rc;
    }
    progress.End();
    // 0, or the first error from a skipped item; either way the new archive is kept.
    return code;
}

int List(const Command& cmd, std::string& log) {
    std::vector<EntryMeta> entries;
    return LogListing(ListArchive(Family::Tar, cmd.archive, entries), cmd.archive, entries, log);
}

} // namespace

// Parses with a verb, requires -f, checks every given switch against the verb, then runs the verb.
// A Failure thrown while creating becomes its code and message.
int RunCommand(const std::string& line, const ProgressTarget& target, std::string& log) {
    Command cmd;
    std::string message;
    if (int rc = ParseCommand(line, true, cmd, message)) {
        log += message;
        return rc;
    }
    if (cmd.archive.empty()) {
        log += "No archive name (-f)\n";
        return ARC_ERROR_NOT_FILENAME;
    }
    // The switches each verb acts on: every one creates; -AH and -I only choose what
    // is packed; -t and -l take none but the dialog switch.
    const std::string verb(1, static_cast<char>(std::tolower(static_cast<unsigned char>(
                                  cmd.verb.empty() ? ' ' : cmd.verb[0]))));
    for (const std::string& sw : cmd.given) {
        // A verb longer than one character skips this check and fails later as unknown. For c
        // every switch fits, for x all but -AH and -I, and for t and l only -f and the dialog
        // switch; e.g. "t -o d/" fails here.
        const bool fits = cmd.verb.size() != 1 || verb == "c" || sw == "-f" ||
                          sw == "--display-dialog=" || (verb == "x" && sw != "-AH" && sw != "-I");
        if (!fits) {
            log += "Switch not supported with " + cmd.verb + ": " + sw + "\n";
            return ARC_ERROR_COMMAND_NAME;
        }
    }
    Progress progress(target);
    if (cmd.verb == "c" || cmd.verb == "C") {
        try {
            return Create(cmd, progress, log);
        } catch (const Failure& f) {
            log += f.message;
            return f.code;
        }
    }
    if (cmd.verb == "x" || cmd.verb == "X") {
        // -z and -B say what the archive is: gzip or compress data, bzip2 data.
        const int type = cmd.compression != 0 ? ArchiveType(cmd.archive) : -1;
        if (type != -1) {
            const bool fits =
                cmd.compression == 'z' ? type >= 2 && type <= 5 : type == 6 || type == 7;
            if (!fits) {
                log += std::string("Not a ") +
                       (cmd.compression == 'z' ? "gzip or compress" : "bzip2") +
                       " archive: " + cmd.archive + "\n";
                return ARC_ERROR_NOT_ARC_FILE;
            }
        }
        ExtractRequest req;
        req.archive = cmd.archive;
        req.root = OutputRoot(cmd.dir);
        req.patterns = cmd.files;
        req.withPaths = cmd.useDirectory;
        req.existing = Existing::Replace;
        const int rc = ExtractArchive(Family::Tar, req, progress, log);
        // Names that matched no entry are the only source of this code here.
        return rc == ARC_ERROR_FILE_NOT_FOUND && !cmd.checkAllPaths ? 0 : rc;
    }
    if (cmd.verb == "t" || cmd.verb == "T")
        return LogCheck(CheckArchive(Family::Tar, cmd.archive, true),
                        "The archive is damaged or not a tar archive", log);
    if (cmd.verb == "l" || cmd.verb == "L")
        return List(cmd, log);
    log += "Unknown command: " + cmd.verb + "\n";
    return ARC_ERROR_COMMAND_NAME;
}

// Returns -1 for anything but a regular file, otherwise one of the TAR_ARCHIVETYPE values from 0
// to 7.
int ArchiveType(const std::string& path) {
    if (!IsRegularFile(path))
        return -1;
    // First as a tar archive behind any filter; when that fails, the filter alone tells
    // compressed data that is not a tar archive.
    for (const bool raw : {false, true}) {
        archive* a = archive_read_new();
        archive_read_support_filter_all(a);
        if (raw) {
            archive_read_support_format_raw(a);
        } else {
            archive_read_support_format_tar(a);
            archive_read_support_format_gnutar(a);
        }
        int result = -2;
        // 16384 is the block size libarchive reads the file with.
        if (archive_read_open_filename(a, path.c_str(), 16384) == ARCHIVE_OK) {
            archive_entry* e = nullptr;
            const int rc = archive_read_next_header(a, &e);
            // A tar with no entries gives ARCHIVE_EOF at once, yet still counts when a format was
            // recognised, so an empty archive is a tar rather than none.
            const bool ok = rc == ARCHIVE_OK || rc == ARCHIVE_WARN ||
                            (rc == ARCHIVE_EOF && archive_format(a) != 0);
            if (ok) {
                switch (archive_filter_code(a, 0)) {
                case ARCHIVE_FILTER_NONE:
                    // When the raw pass finds no filter, the file matched no known kind, so the
                    // result is 0. A filter outside the four listed also gives 0.
                    result = raw ? 0 : 1;
                    break;
                case ARCHIVE_FILTER_GZIP:
                    result = raw ? 4 : 2;
                    break;
                case ARCHIVE_FILTER_COMPRESS:
                    result = raw ? 5 : 3;
                    break;
                case ARCHIVE_FILTER_BZIP2:
                    result = raw ? 7 : 6;
                    break;
                default:
                    result = 0;
                }
            }
        }
        archive_read_free(a);
        // -2 means the pass recognised nothing: the tar pass falls back to the raw pass, and after
        // both passes the answer is 0.
        if (result != -2)
            return result;
    }
    return 0;
}

} // namespace qd::tar
