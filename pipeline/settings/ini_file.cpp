#include "settings/ini_file.hpp"

#include <algorithm>

#include "settings/number_text.hpp"
#include "platform/bounded_read.hpp"
#include "platform/error.hpp"
#include "platform/safe_write.hpp"

namespace merovac {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view lineEnd = "\r\n";

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The first section or key line of that name; const or not as the container is.
template <typename Sections>
auto findSection(Sections& sections, std::string_view name) -> decltype(&sections.front()) {
  for (auto& section : sections)
    if (equalsIgnoringAsciiCase(section.name, name)) return &section;
  return nullptr;
}

template <typename Section>
auto findKey(Section& section, std::string_view key) -> decltype(&section.lines.front()) {
  for (auto& line : section.lines)
    if (line.isKey && equalsIgnoringAsciiCase(line.key, key)) return &line;
  return nullptr;
}

bool holdsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != text.npos;
}

}  // namespace

IniFile IniFile::parse(std::string_view bytes) {
  IniFile ini;
  if (bytes.substr(0, byteOrderMark.size()) == byteOrderMark) {
    ini.byteOrderMark_ = true;
    bytes.remove_prefix(byteOrderMark.size());
  }
  // CR LF, LF and CR all end a line; the empty lines between CR and LF are dropped.
  while (!bytes.empty()) {
    const std::size_t end = std::min(bytes.find_first_of("\r\n"), bytes.size());
    const std::string_view line = trimWhiteSpace(bytes.substr(0, end));
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
    if (line.empty()) continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      ini.sections_.push_back({std::string(line.substr(1, line.size() - 2)), {}});
      continue;
    }
    if (ini.sections_.empty()) {
      ini.beforeFirstSection_.emplace_back(line);
      continue;
    }
    Line entry;
    const std::size_t equals = line.find('=');
    if (line.front() != ';' && equals != line.npos) {
      entry.isKey = true;
      entry.key = trimWhiteSpace(line.substr(0, equals));
      entry.value = trimWhiteSpace(line.substr(equals + 1));
    } else {
      entry.text = line;
    }
    ini.sections_.back().lines.push_back(std::move(entry));
  }
  return ini;
}

IniFile IniFile::load(const std::string& path) {
  std::optional<InputFile> file = InputFile::openIfPresent(path);
  if (!file) return {};
  // One byte beyond the limit tells a file that is too large without reading any more of it.
  std::vector<std::uint8_t> bytes;
  file->read(bytes, MaxSettingsFileBytes + 1);
  if (bytes.size() > MaxSettingsFileBytes)
    throw Error("Settings file \"" + path + "\" is larger than 1 MiB");
  // Rewritten as UTF-8 text, its keys would end up in two encodings.
  if (bytes.size() >= 2 &&
      ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
    throw Error("Settings file \"" + path + "\" is in UTF-16; settings are read as UTF-8 only");
  return parse({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::optional<std::string> IniFile::readString(std::string_view section,
                                               std::string_view key) const {
  const Section* found = findSection(sections_, section);
  const Line* line = found ? findKey(*found, key) : nullptr;
  if (!line) return std::nullopt;
  return line->value;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  if (holdsLineBreak(section) || holdsLineBreak(key) || holdsLineBreak(value))
    throw Error("The value of \"" + std::string(key) + "\" holds a line break");
  Section* target = findSection(sections_, section);
  if (!target) target = &sections_.emplace_back(Section{std::string(section), {}});
  if (Line* line = findKey(*target, key)) {
    line->value = value;
    return;
  }
  Line entry;
  entry.isKey = true;
  entry.key = key;
  entry.value = value;
  target->lines.push_back(std::move(entry));
}

std::string IniFile::serialize() const {
  std::string out(byteOrderMark_ ? byteOrderMark : "");
  const auto put = [&out](std::string_view text) { out.append(text).append(lineEnd); };
  // At the start of the text the mark's bytes would be read back as a mark: an empty line
  // keeps a first line that begins with them where it was.
  if (!byteOrderMark_ && !beforeFirstSection_.empty() &&
      beforeFirstSection_.front().starts_with(byteOrderMark))
    out.append(lineEnd);
  for (const std::string& line : beforeFirstSection_) put(line);
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0) out.append(lineEnd);
    put("[" + sections_[i].name + "]");
    for (const Line& line : sections_[i].lines)
      put(line.isKey ? line.key + "=" + line.value : line.text);
  }
  return out;
}

void IniFile::save(const std::string& path) const {
  const std::string text = serialize();
  // A file past the limit would be refused at every later start and never saved again.
  if (text.size() > MaxSettingsFileBytes)
    throw Error("Settings file \"" + path + "\" would grow larger than 1 MiB; it is left as it was");
  writeFileText(path, text);
}

}  // namespace merovac
