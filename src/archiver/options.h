// The switch set of an archive operation (TArchiverOptions), the file arguments of an
// operation (TFileArgs, ExpandFileArgs) and the command-line builder of every driver
// (TCmdOpt).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "archiver/component.h"
#include "platform/enumset.h"

namespace qd {

// The not-given text marker: one NUL character. It differs from the empty string, which
// counts as a given (empty) value.
inline const std::string NotGivenText(1, '\0');
inline bool IsNotGiven(const std::string& s) {
    return s.size() == 1 && s[0] == '\0';
}

enum TPackFilter { pfArchiver, pfComponent };
enum TResFileUse { ruOnPack, ruOnUnpack, ruOnRemoveItem, ruOnUpdate };

using TResFileUsage = EnumSet<TResFileUse>;

// Every switch of the set in declaration order, which is also the order in which the
// LHA driver writes them: NUM = signed 8-bit switch, STR = text switch, LIST = jx.
// clang-format off
#define QD_ARCHIVER_SWITCHES(NUM, STR, LIST)                                                   \
    NUM(a) NUM(c) NUM(e) NUM(f) NUM(h) NUM(i) NUM(l) NUM(m) NUM(n) NUM(o) NUM(p) NUM(r)       \
    NUM(s) NUM(t) NUM(u)                                                                       \
    STR(w)                                                                                     \
    NUM(x) NUM(y) NUM(z) NUM(jc) NUM(jd) NUM(je) NUM(jf) NUM(jh) NUM(ji) NUM(jm) NUM(jn)       \
    STR(jo) STR(job)                                                                           \
    NUM(jp) NUM(jr) NUM(jsb) NUM(jsc) NUM(jsd) NUM(jse) NUM(jsf) NUM(jsl) NUM(jso) NUM(jss)    \
    NUM(jst) NUM(jsv) NUM(jsz) NUM(jw)                                                         \
    LIST(jx)                                                                                   \
    NUM(jyc) NUM(jyd) NUM(jyk) NUM(jyn) NUM(jyo)                                               \
    STR(jz)                                                                                    \
    NUM(ga) NUM(gd) NUM(ge) NUM(gf) NUM(gj) NUM(gm) NUM(gn) NUM(go) NUM(gp)                    \
    STR(gr)                                                                                    \
    NUM(gs) NUM(gu) NUM(gw)
// clang-format on

// The switch set. A numeric switch below 0 is not given (initially -1); a text switch
// holding NotGivenText is not given (its initial value).
class TArchiverOptions : public TPersistent {
public:
    TArchiverOptions() = default;
    TArchiverOptions(const TArchiverOptions&) = delete;
    TArchiverOptions& operator=(const TArchiverOptions&) = delete;

    std::string ClassName() const override { return "TArchiverOptions"; }

#define QD_NUM_PROP(name)                                                                          \
    int8_t name() const {                                                                          \
        return name##_;                                                                            \
    }                                                                                              \
    void Set##name(int8_t value) {                                                                 \
        name##_ = value;                                                                           \
    }
#define QD_STR_PROP(name)                                                                          \
    const std::string& name() const {                                                              \
        return name##_;                                                                            \
    }                                                                                              \
    void Set##name(const std::string& value) {                                                     \
        name##_ = value;                                                                           \
    }
#define QD_LIST_PROP(name)                                                                         \
    std::vector<std::string>& name() {                                                             \
        return name##_;                                                                            \
    }                                                                                              \
    const std::vector<std::string>& name() const {                                                 \
        return name##_;                                                                            \
    }                                                                                              \
    void Set##name(const std::vector<std::string>& lines) {                                        \
        name##_ = lines;                                                                           \
    }
    QD_ARCHIVER_SWITCHES(QD_NUM_PROP, QD_STR_PROP, QD_LIST_PROP)
#undef QD_NUM_PROP
#undef QD_STR_PROP
#undef QD_LIST_PROP

    // Raw text put on the command line after the switches / after the file names.
    const std::string& UserOptions() const {
        return UserOptions_;
    }
    void SetUserOptions(const std::string& v) {
        UserOptions_ = v;
    }
    const std::string& UserFileList() const {
        return UserFileList_;
    }
    void SetUserFileList(const std::string& v) {
        UserFileList_ = v;
    }
    TPackFilter PackFilter() const {
        return PackFilter_;
    }
    void SetPackFilter(TPackFilter v) {
        PackFilter_ = v;
    }
    // The response file; empty or NotGivenText means none.
    const std::string& ResFileName() const {
        return ResFileName_;
    }
    void SetResFileName(const std::string& v) {
        ResFileName_ = v;
    }
    TResFileUsage ResFileUsage() const {
        return ResFileUsage_;
    }
    void SetResFileUsage(TResFileUsage v) {
        ResFileUsage_ = v;
    }

protected:
    // Assign copies every property from another TArchiverOptions (jx line by line into
    // the destination's own list); to or from any other class it raises EConvertError.
    void AssignTo(TPersistent& dest) const override;

private:
#define QD_NUM_FIELD(name) int8_t name##_ = -1;
#define QD_STR_FIELD(name) std::string name##_ = NotGivenText;
#define QD_LIST_FIELD(name) std::vector<std::string> name##_;
    QD_ARCHIVER_SWITCHES(QD_NUM_FIELD, QD_STR_FIELD, QD_LIST_FIELD)
#undef QD_NUM_FIELD
#undef QD_STR_FIELD
#undef QD_LIST_FIELD
    std::string UserOptions_;
    std::string UserFileList_;
    TPackFilter PackFilter_ = pfComponent;
    std::string ResFileName_;
    TResFileUsage ResFileUsage_{ruOnPack, ruOnUnpack, ruOnRemoveItem};
};

// ---- File arguments -------------------------------------------------------------------

// A nil-terminated array of C strings (a null pointer gives no names).
struct TCStringArray {
    const char* const* items = nullptr;
};

// A variant value: unassigned, null, Boolean, integer, floating point or text.
struct TVarNull {};
using TVarValue = std::variant<std::monostate, TVarNull, bool, int64_t, double, std::string>;
// A variant: one value, or a one-dimensional array of values.
struct TVariant {
    TVarValue value;
    bool isArray = false;
    std::vector<TVarValue> array;

    // One value of one of the kinds of TVarValue, built in place.
    template <typename T> static TVariant Of(T&& v) {
        TVariant r;
        r.value.template emplace<std::decay_t<T>>(std::forward<T>(v));
        return r;
    }
    static TVariant ArrayOf(std::vector<TVarValue> items) {
        return TVariant{std::monostate{}, true, std::move(items)};
    }
};
// The text of a variant value ("" for unassigned and null, "True"/"False", decimal
// numbers).
std::string VarToStr(const TVarValue& v);

// One file argument. Text kinds: a text, a C string, a wide text; a nil-terminated C
// string array; a string list (line by line); a variant (one value or an array). Other
// kinds (numbers, characters, Booleans) are accepted and contribute no name.
using TFileArg = std::variant<std::string, const char*, std::wstring, TCStringArray,
                              std::vector<std::string>, TVariant, int64_t, char, bool>;
using TFileArgs = std::vector<TFileArg>;

// The names of the arguments in order. Empty names are dropped unless keepEmpty is set
// (the file filter keeps empty texts); duplicates stay.
std::vector<std::string> ExpandFileArgs(const TFileArgs& files, bool keepEmpty = false);

// ---- Command-line builder -------------------------------------------------------------

class TCmdOpt {
public:
    // false: a text switch is written "-namevalue" inside one pair of quotes; true:
    // -name "value".
    bool SeparateValue = false;
    // Rewrites every file name before it is written; empty means unchanged.
    std::function<std::string(const std::string&)> FileNameFilter;
    // The line built so far; every piece is appended with one blank before it.
    std::string Text;

    // A blank and the piece, even an empty piece.
    void Add(const std::string& piece);
    // -name<value> when value >= 0.
    void AddSwitch(const std::string& name, int value);
    // -name when value is true.
    void AddFlag(const std::string& name, bool value);
    // A quoted text switch; nothing for NotGivenText. A name beginning with a blank is
    // written without that blank and without a minus sign; an empty name writes the
    // value alone in quotes. A value holding a double quote cannot be quoted and is
    // refused with EArchiver.
    void AddString(const std::string& name, const std::string& value);
    void AddFileName(const std::string& name, const std::string& value);
    // The directory with a trailing '/', as AddFileName; nothing when empty or not given.
    void AddDir(const std::string& name, const std::string& dir);
    // The file name after FileNameFilter, as AddFileName.
    void AddFile(const std::string& name, const std::string& fileName);
    // AddFile for every name of the arguments; the number of names written.
    int AddFiles(const std::string& name, const TFileArgs& files);
    // Writes every name (after FileNameFilter) in double quotes with CR LF to the response
    // file, replacing it, then adds "@<response file>" in quotes. The number of names.
    // A file that cannot be created raises EFCreateError and adds nothing.
    int AddResponseFile(const TFileArgs& files, const std::string& resFileName);

private:
    std::string Filtered(const std::string& fileName) const;
};

} // namespace qd
