// A text the user sees, kept in its source language by the parts that do not use Qt and
// put into the user's language by the Qt layer (platform/qt/translation.h).
//
// QD_TR(context, text) marks a text for the catalogs (lupdate reads it as
// QT_TRANSLATE_NOOP) and makes a UiText of it; Arg() adds the values of its %1, %2, ...
// A value is either shown as it is (a file name, a number, a system error) or is itself
// a UiText to translate (an archive family's name inside a message).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#define QD_TR(context, text) ::qd::UiText(context, text)

namespace qd {

class UiText {
public:
    UiText() = default;
    // A text to translate: `context` and `source` are string literals that the catalogs
    // list under that context.
    UiText(const char* context, const char* source) : context_(context), source_(source) {}

    // A value shown as it is, in every language.
    static UiText Value(std::string value);

    UiText& Arg(UiText value);
    UiText& Arg(std::string value) { return Arg(Value(std::move(value))); }
    UiText& Arg(const char* value) { return Arg(Value(value)); }

    bool IsValue() const { return context_ == nullptr; }
    bool Empty() const { return source_.empty(); }
    const char* Context() const { return context_; }
    const std::string& Source() const { return source_; }
    const std::vector<UiText>& Args() const { return args_; }

    // The text in its source language with its values filled in: what logs, exceptions'
    // what() and the parts without Qt use.
    std::string Text() const;

private:
    const char* context_ = nullptr;
    std::string source_;
    std::vector<UiText> args_;
};

// Replaces %1 to %9 in `pattern` by the values given, in one pass (a value that holds
// "%1" stays as it is); a number with no value, or a % not before a digit, is kept.
std::string FillArgs(std::string_view pattern, const std::vector<std::string>& values);

} // namespace qd
