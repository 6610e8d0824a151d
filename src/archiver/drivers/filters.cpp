/*
 * Turns the file arguments of an archive operation into a sorted, duplicate-free list of names
 * found on disk, applying the options' recursion, date range, exclusion, short-name and
 * relative-name settings. FilterFiles enters the base folder and runs one TCollector pass over the
 * exclusion patterns. A second pass then collects the requested specs, skipping the excluded names
 * and reporting each new one through the callback, before the folder is restored and some options
 * are rewritten. The shared aborted flag, which the callback can set, stops both passes.
 */
#include "archiver/drivers/filters.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>

#include "platform/exceptions.h"
#include "platform/filefind.h"

namespace qd {

// ExpandYear puts two-digit years into the hundred years that start this many years before the
// current year.
int TwoDigitYearCenturyWindow = 50;

std::string JoinPath(const std::string& dir, const std::string& name) {
    // An empty folder gives the bare name, so scans of the current folder yield names without any
    // prefix.
    if (dir.empty())
        return name;
    // '/' never occurs inside a multi-byte UTF-8 character.
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

bool IsDirectory(const std::string& name) {
    const DWORD attr = GetFileAttributes(name);
    // A missing name yields INVALID_FILE_ATTRIBUTES, which is tested first so that its set bits
    // are not read as the directory flag.
    return attr != INVALID_FILE_ATTRIBUTES && (attr & faDirectory);
}

bool HasWildcards(const std::string& name) {
    return name.find_first_of("?*") != std::string::npos;
}

std::string ExtractNamePart(const std::string& name) {
    const size_t slash = name.rfind('/');
    // Example: "dir/a.txt" gives "a.txt", and a name ending in '/' gives "".
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

TDateTime FileTimeToLocalDateTime(const FILETIME& fileTime) {
    if (fileTime.dwLowDateTime == 0 && fileTime.dwHighDateTime == 0)
        return 0;
    FILETIME local;
    if (!FileTimeToLocalFileTime(fileTime, local))
        return 0;
    const uint64_t ticks =
        (static_cast<uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime;
    // 1601-01-01 is day -109205 of the date-time scale (which starts 1899-12-30).
    constexpr uint64_t TicksPerDay = 864000000000ULL;
    // Ticks are 100-nanosecond units, so a day is 86400 seconds times 10^7 ticks. A local time
    // exactly 109205 days after 1601 gives day 0.
    const int64_t days = static_cast<int64_t>(ticks / TicksPerDay) - 109205;
    // The remainder of the day, in milliseconds, becomes the fractional part of the result.
    const uint64_t msOfDay = (ticks % TicksPerDay) / 10000;
    return static_cast<double>(days) + static_cast<double>(msOfDay) / MSecsPerDay;
}

int ExpandYear(int year) {
    int currentYear, month, day;
    DecodeDate(Date(), currentYear, month, day);
    const int window = TwoDigitYearCenturyWindow;
    const int century = currentYear - window;
    // Example with current year 2024 and window 50: century is 1974, so 30 gives 1930, which is
    // below 1974 and becomes 2030, while 80 stays 1980.
    int result = year + (century / 100) * 100;
    if (window > 0 && result < century)
        result += 100;
    return result;
}

namespace {

// A decimal number of the date syntax, within 0..65535.
int DateNumber(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    // A single leading sign is accepted. A string that is empty or holds only a sign raises
    // EConvertError, as does any non-digit.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        throw EConvertError(QD_TR("Archiver", "'%1' is not a valid integer value").Arg(text));
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            throw EConvertError(QD_TR("Archiver", "'%1' is not a valid integer value").Arg(text));
        value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    // "-0" passes as 0, while "-3" and "70000" raise ERangeError.
    if (value < 0 || value > 65535)
        throw ERangeError(QD_TR("Archiver", "Range check error"));
    return static_cast<int>(value);
}

} // namespace

TDateTime ParseFilterDate(const std::string& text, const std::string& defaultTime) {
    std::string s = text;
    // The 'l' is dropped only when more follows, so "l" alone stays one character long and yields
    // 0.
    if (s.size() > 1 && s[0] == 'l')
        s.erase(0, 1);
    int year, month, day;
    std::string time;
    // Lengths 6 and 12 mean YYMMDD with an optional HHMMSS, and lengths 8 and 14 mean YYYYMMDD
    // with one. Any other length gives 0, which the collector reads as no bound. Example: "240315"
    // gives year ExpandYear(24), month 3, day 15 and the time from defaultTime.
    switch (s.size()) {
    case 6:
    case 12:
        year = ExpandYear(DateNumber(s.substr(0, 2)));
        month = DateNumber(s.substr(2, 2));
        day = DateNumber(s.substr(4, 2));
        time = s.size() == 12 ? s.substr(6) : defaultTime;
        break;
    case 8:
    case 14:
        year = DateNumber(s.substr(0, 4));
        month = DateNumber(s.substr(4, 2));
        day = DateNumber(s.substr(6, 2));
        time = s.size() == 14 ? s.substr(8) : defaultTime;
        break;
    default:
        return 0;
    }
    // The time part is either the last six characters or defaultTime. The collector passes
    // "235959" for the upper bound so that the whole end day is included.
    const int hour = DateNumber(time.substr(0, 2));
    const int minute = DateNumber(time.substr(2, 2));
    const int second = DateNumber(time.substr(4, 2));
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0);
}

namespace {

// Orders names without regard to ASCII case; names that differ only in case are
// distinct files here and both stay.
bool NameLess(const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    // Example: "README" and "Readme" compare equal without case, so byte order puts "README"
    // first.
    return c != 0 ? c < 0 : a < b;
}

// A sorted list of names without duplicates.
class TNameList {
public:
    // true when the name was new.
    bool Add(const std::string& name) {
        auto it = std::lower_bound(names_.begin(), names_.end(), name, NameLess);
        // NameLess falls back to byte order, so only an exact duplicate can sit at the lower
        // bound.
        if (it != names_.end() && *it == name)
            return false;
        names_.insert(it, name);
        return true;
    }
    bool Contains(const std::string& name) const {
        // NameLess treats only identical strings as equivalent, so this lookup is case-sensitive.
        return std::binary_search(names_.begin(), names_.end(), name, NameLess);
    }
    // Moves the names out, leaving the list empty.
    std::vector<std::string> Take() { return std::move(names_); }

private:
    std::vector<std::string> names_;
};

// '/' relative path of dest from the folder part of base (up to its last '/'); names
// that are not both absolute or both relative stay as they are.
std::string RelativeToBase(const std::string& base, const std::string& dest) {
    const bool baseAbs = !base.empty() && base[0] == '/';
    const bool destAbs = !dest.empty() && dest[0] == '/';
    if (baseAbs != destAbs)
        return dest;
    // Collects the components before the last '/', skipping the empty ones that a leading '/' or
    // "//" would give. The file name itself is never included.
    auto folders = [](const std::string& path) {
        std::vector<std::string> out;
        size_t start = 0;
        while (true) {
            const size_t slash = path.find('/', start);
            if (slash == std::string::npos)
                break;
            if (slash > start)
                out.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        return out;
    };
    const std::vector<std::string> b = folders(base);
    const std::vector<std::string> d = folders(dest);
    size_t common = 0;
    // Folder names are matched without regard to ASCII case.
    while (common < b.size() && common < d.size() &&
           strcasecmp(b[common].c_str(), d[common].c_str()) == 0)
        ++common;
    std::string result;
    // Example: base "/a/b/list.txt" and dest "/a/c/x.txt" share one folder, so the result is
    // "../c/x.txt".
    for (size_t k = common; k < b.size(); ++k)
        result += "../";
    for (size_t k = common; k < d.size(); ++k)
        result += d[k] + "/";
    return result + ExtractNamePart(dest);
}

// The folder of a file pattern: up to its last '/', without that '/' unless it is the
// root.
std::string SpecDir(const std::string& spec) {
    const size_t slash = spec.rfind('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : spec.substr(0, slash);
}

// One collection pass.
class TCollector {
public:
    TCollector(const TArchiverOptions& options, const std::string& baseDir,
               const TNameList* exclude, const TFilterCallback* callback, bool& aborted)
        : options_(options), baseDir_(baseDir), exclude_(exclude), callback_(callback),
          aborted_(aborted) {
        // Zeroed so that the callback sees only the source name set.
        std::memset(&progress_, 0, sizeof progress_);
        // Each bound becomes 0, meaning none, when its option does not parse as a date.
        lower_ = ParseFilterDate(options.jo(), "000000");
        upper_ = ParseFilterDate(options.job(), "235959");
        // The attribute mask for file matches is wider when a() is at least 1.
        mask_ = options.a() >= 1 ? 0x27 : 0x21;
    }

    std::vector<std::string> Collect(const std::vector<std::string>& specs, bool scanAllWhenEmpty) {
        // With no specs, the main pass takes the whole current folder, while the exclusion pass
        // yields nothing.
        if (specs.empty()) {
            if (scanAllWhenEmpty)
                ScanDirectory("", "*.*", false);
        } else {
            for (const std::string& spec : specs) {
                if (aborted_)
                    break;
                // With r() above 1, a spec that names a folder stands for everything in it.
                if (options_.r() > 1 && IsDirectory(spec)) {
                    ScanDirectory(spec, "*.*", false);
                } else {
                    // A name without '*' or '?', or the name of an entry that exists,
                    // stands for exactly that name, byte for byte; only a pattern that
                    // names nothing matches the Windows way, without regard to case.
                    const std::string mask = ExtractNamePart(spec);
                    const bool literal =
                        !HasWildcards(mask) || GetFileAttributes(spec) != INVALID_FILE_ATTRIBUTES;
                    ScanDirectory(SpecDir(spec), mask, literal);
                }
            }
        }
        return result_.Take();
    }

private:
    void ScanDirectory(const std::string& dir, const std::string& mask, bool literal) {
        TSearchRec rec;
        if (FindFirst(JoinPath(dir, mask), mask_, rec) == 0) {
            do {
                if (aborted_) {
                    FindClose(rec);
                    return;
                }
                if (rec.Name == "." || rec.Name == "..")
                    continue;
                // The finder may match without regard to case, so for a literal name only an exact
                // byte match is kept.
                if (literal && rec.Name != mask)
                    continue;
                // The date filter is applied first, then the exclusion and duplicate checks.
                if (InDateRange(FileTimeToLocalDateTime(rec.LastWriteTime)))
                    AddUnlessExcluded(EntryName(dir, rec));
            } while (FindNext(rec) == 0);
            FindClose(rec);
        }
        // Subfolders are walked when r() is at least 1 and either p() is not positive or the mask
        // is a real wildcard pattern. With p() positive, literal names are looked for only in
        // their own folder.
        if (options_.r() >= 1 && (options_.p() <= 0 || (!literal && HasWildcards(mask)))) {
            // Subfolders are listed with "*.*" whatever the mask, so every folder is visited and
            // the mask is applied inside it.
            if (FindFirst(JoinPath(dir, "*.*"), faHidden | faSysFile | faDirectory, rec) == 0) {
                do {
                    if (aborted_)
                        break;
                    // A linked folder is not walked: a link back up the tree would
                    // repeat the walk without end.
                    if ((rec.Attr & faDirectory) && !(rec.Attr & faSymLink) && rec.Name != "." &&
                        rec.Name != "..")
                        ScanDirectory(JoinPath(dir, LocalName(rec)), mask, literal);
                } while (FindNext(rec) == 0);
                FindClose(rec);
            }
        }
    }

    std::string LocalName(const TSearchRec& rec) const {
        // The short name replaces the long one only when ji() is at least 1 and the entry has one.
        return options_.ji() >= 1 && !rec.ShortName.empty() ? rec.ShortName : rec.Name;
    }

    std::string EntryName(const std::string& dir, const TSearchRec& rec) const {
        std::string name = JoinPath(dir, LocalName(rec));
        // With jf() equal to -2 and a base folder, names are made relative to baseDir.
        if (options_.jf() == -2 && !baseDir_.empty())
            name = RelativeToBase(baseDir_, name);
        return name;
    }

    void AddUnlessExcluded(const std::string& name) {
        // Excluded names are dropped before the duplicate check and are never reported.
        if (exclude_ && exclude_->Contains(name))
            return;
        // Only new names are reported, so the callback sees each name once per pass.
        if (result_.Add(name))
            ReportFound(name);
    }

    void ReportFound(const std::string& name) {
        // Nothing is reported when there is no callback pointer or the function object is empty.
        if (!callback_ || !*callback_)
            return;
        // At most 512 bytes (whole characters) and the terminating NUL fit the field.
        size_t n = std::min<size_t>(name.size(), sizeof progress_.szSourceFileName - 1);
        // If the cut falls inside a multi-byte UTF-8 character, it moves back to that character's
        // lead byte, so only whole characters are copied. A name that fits needs no back-off.
        while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(progress_.szSourceFileName, name.data(), n);
        progress_.szSourceFileName[n] = '\0';
        (*callback_)(FoundFileState, &progress_, aborted_);
    }

    bool InDateRange(TDateTime t) const {
        // A zero bound means that side of the range is open.
        if (lower_ != 0 && t < lower_)
            return false;
        if (upper_ != 0 && t > upper_)
            return false;
        return true;
    }

    const TArchiverOptions& options_;
    std::string baseDir_;
    const TNameList* exclude_;
    const TFilterCallback* callback_;
    // Refers to the caller's flag, which the callback may set to stop every loop of both passes.
    bool& aborted_;
    EXTRACTINGINFOEX progress_;
    TDateTime lower_ = 0, upper_ = 0;
    DWORD mask_ = 0x21;
    TNameList result_;
};

} // namespace

std::vector<std::string> FilterFiles(TArchiverOptions& options, const std::string& baseDir,
                                     const TFileArgs& files, bool& aborted,
                                     const TFilterCallback& callback) {
    const std::vector<std::string> specs = ExpandFileArgs(files, true);

    // Enter the base folder; there are no per-drive folders to remember here.
    std::string savedDir;
    // Without a base folder, savedDir stays empty and Restore does nothing.
    if (!baseDir.empty()) {
        savedDir = GetCurrentDirectory();
        if (!SetCurrentDirectory(baseDir)) {
            // errno is captured before the message is built, because building it may change errno.
            const int err = errno;
            throw EInOutError(QD_TR("Archiver", "Cannot enter the folder \"%1\". %2")
                                  .Arg(baseDir)
                                  .Arg(std::strerror(err)),
                              err);
        }
    }
    // Restores the folder on every exit, including thrown exceptions. It is declared after
    // savedDir, so it is destroyed first while its reference is still valid.
    struct Restore {
        const std::string& dir;
        ~Restore() {
            if (!dir.empty())
                SetCurrentDirectory(dir);
        }
    } restore{savedDir};

    TNameList exclude;
    {
        // The exclusion pass has no callback and scans nothing for an empty pattern list, so no
        // jx() patterns means nothing is excluded.
        TCollector pass(options, baseDir, nullptr, nullptr, aborted);
        for (const std::string& name : pass.Collect(ExpandFileArgs(TFileArgs{options.jx()}), false))
            exclude.Add(name);
    }
    // Shares the aborted flag, so an abort during the exclusion pass also cuts this pass short.
    TCollector pass(options, baseDir, &exclude, &callback, aborted);
    std::vector<std::string> result = pass.Collect(specs, true);

    // The caller's options are changed in place after collecting: r becomes -1, jo and job become
    // NotGivenText, and p becomes 1.
    options.Setr(-1);
    options.Setjo(NotGivenText);
    options.Setjob(NotGivenText);
    options.Setp(1);
    return result;
}

} // namespace qd
