// Integer <-> text conversions with the classic rules: optional leading blanks, an
// optional sign, decimal digits or '$'/'0x' hex; nothing may follow.
#pragma once
#include <cstdint>
#include <string>

namespace qd {

bool TryStrToInt(const std::string& text, int32_t& out);
int32_t
StrToInt(const std::string& text); // throws EConvertError "'x' is not a valid integer value"
int32_t StrToIntDef(const std::string& text, int32_t def);
bool TryStrToInt64(const std::string& text, int64_t& out);
std::string IntToStr(int64_t value);

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigit(char c);

} // namespace qd
