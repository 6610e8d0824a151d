/*
 * Builds UiText values and renders them in the source language. Text recurses through the values
 * and fills them in with FillArgs, following the same one-pass rules as the Qt layer's FillArgs.
 */
#include "platform/uitext.h"

namespace qd {

UiText UiText::Value(std::string value) {
    UiText t;
    t.source_ = std::move(value);
    return t;
}

UiText& UiText::Arg(UiText value) {
    args_.push_back(std::move(value));
    return *this;
}

std::string UiText::Text() const {
    if (IsValue()) {
        return source_;
    }
    std::vector<std::string> values;
    values.reserve(args_.size());
    for (const UiText& a : args_) {
        values.push_back(a.Text());
    }
    return FillArgs(source_, values);
}

std::string FillArgs(std::string_view pattern, const std::vector<std::string>& values) {
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '9') {
            // With two values, "%2" takes values[1], while "%10" takes values[0] and then copies
            // "0".
            const size_t n = static_cast<size_t>(pattern[i + 1] - '1');
            if (n < values.size()) {
                out += values[n];
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

} // namespace qd
