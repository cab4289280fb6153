#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merovac {

// No settings file needs more; a larger one is not read at all.
inline constexpr std::size_t MaxSettingsFileBytes = std::size_t(1) << 20;

// An INI text as the settings file holds it, read and rewritten by these rules:
// - every line is trimmed of surrounding white space; empty lines are dropped;
// - a line that begins with "[" and ends with "]" opens a section named by what lies
//   between the brackets; a line that begins with ";" is a comment;
// - inside a section any other line holding "=" is a key line, split at its first "=" into
//   key and value, both trimmed; a key line before the first section belongs to no section
//   and is never found;
// - section and key names match without regard to ASCII letter case; the first match wins.
// A rewrite keeps every line in its place and letter case: comments, lines before the first
// section and lines that are neither sections, comments nor keys stay as they were
// (trimmed), key lines become "key=value". One empty line follows every section but the
// last; every line ends with CR LF; a UTF-8 byte-order mark stays when the text had one.
// A text without a mark whose first line begins with the mark's bytes gets one empty line
// before it, so that the bytes are not read back as a mark.
class IniFile {
 public:
  static IniFile parse(std::string_view bytes);
  // The file's content; a missing file gives an empty IniFile, one that exists but cannot
  // be read raises Error "Unable to open file "<path>"". A file larger than
  // MaxSettingsFileBytes, or one in UTF-16 (its byte-order mark FF FE or FE FF), is refused
  // with an Error that says so.
  static IniFile load(const std::string& path);

  std::optional<std::string> readString(std::string_view section, std::string_view key) const;
  // A key found keeps its letter case and place; a new key goes to the end of its section,
  // a new section to the end of the text. A line break in any of the three raises Error.
  void writeString(std::string_view section, std::string_view key, std::string_view value);

  std::string serialize() const;
  // Writes serialize() with the safe writer (writeFileText): a failure leaves the old file
  // whole, a read-only file or folder is never replaced. A text larger than
  // MaxSettingsFileBytes, which load would refuse, is not written: Error, the file as it was.
  void save(const std::string& path) const;

 private:
  struct Line {
    std::string text;  // the trimmed line, for all but key lines in a section
    std::string key;
    std::string value;
    bool isKey = false;
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };

  bool byteOrderMark_ = false;
  std::vector<std::string> beforeFirstSection_;
  std::vector<Section> sections_;
};

}  // namespace merovac
