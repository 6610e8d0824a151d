// Private-profile (INI) access with the classic rules: sections and keys compared
// without case, values trimmed of blanks, a value enclosed in matching quotes loses
// them, a missing file reads as empty and is created on first write, every other line
// of the file is kept as it was. Booleans are written 1/0; on reading any non-zero
// integer is true and a value that is not an integer counts as missing. Every write
// replaces the file atomically.
#pragma once
#include <string>
#include <vector>

namespace qd {

class TIniFile {
public:
    explicit TIniFile(std::string fileName);
    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSection(const std::string& section) const; // key names

    // Throw EIniFileException when the file cannot be written; the old file stays whole.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);

private:
    std::string fileName_;
};

} // namespace qd
