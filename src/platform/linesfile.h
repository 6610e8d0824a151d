// Whole text files as lists of lines. Reading splits at CR, LF and CR LF (a last line
// without a line end counts; a final line end adds no empty line). Writing puts CR LF
// after every line and replaces the file atomically: a temporary file in the same
// folder, flushed to disk, then renamed over the old one.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace qd {

std::vector<std::string> SplitLines(const std::string& text);
// Throws EFOpenError when the file cannot be read.
std::vector<std::string> LoadLinesFromFile(const std::string& fileName);
// Throws EFCreateError when the file cannot be written; the old file stays whole.
void SaveLinesToFile(const std::string& fileName, const std::vector<std::string>& lines);
// Writes all of data to fd, resuming after interruptions; false on an error (errno set).
bool WriteAll(int fd, const char* data, size_t size);
// The same atomic replacement for arbitrary bytes.
void WriteFileAtomically(const std::string& fileName, const std::string& bytes);

} // namespace qd
