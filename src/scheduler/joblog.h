// Command lines of cards, and the job log's lines and files.
#pragma once
#include <cstdint>
#include <string>

#include "platform/datetime.h"
#include "scheduler/jobcards.h"

namespace qd {

constexpr int MaxLogLines = 100;
constexpr int64_t MaxLogSize = 1000000;

// Program, and with ArgCheck a blank and Argument; leading characters <= ' ' removed.
std::string CommandLineOf(const TJOB_CARD& card);

// "[yyyy mmm/dd hh:mm:ss] message".
std::string LogLine(TDateTime now, const std::string& message);

// True when the file does not exist, cannot be sized, or is below MaxLogSize.
bool LogFileIsSmall(const std::string& fileName);
// Moves base.Log to base.OLD, replacing an old ".OLD". Throws EInOutError.
void RotateLog(const std::string& base);
// Appends line + CR LF to base.Log, rotating it first when it is too large. The file
// is opened and closed for every line. Throws EInOutError.
void WriteLogFile(const std::string& base, const std::string& line);

} // namespace qd
