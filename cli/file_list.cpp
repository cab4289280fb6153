/*
 * Turns the bytes of a --files-from list into UTF-8 file names. readFileList gathers the whole
 * list in memory and hands it to namesInList, which settles the encoding by the byte-order mark
 * first and only then splits at the end character: in UTF-16 a zero or line-feed byte can be just
 * half of a unit. A problem found in the list ends the read with UsageError, so the caller gets
 * the full list or none.
 */
#include "cli/file_list.hpp"

#include <fstream>
#include <string_view>

#include "cli/options.hpp"
#include "platform/utf8_path.hpp"
#include "report/unicode_text.hpp"

namespace merovac::cli {
namespace {

// Each following byte carries six bits and the lead byte the rest: for U+010D, 0x10D >> 6 is 4,
// giving 0xC4, and the low bits 0x0D give 0x8D. Surrogates are not checked here; utf8FromUtf16
// joins or refuses them first.
void appendUtf8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text += char(code);
  } else if (code < 0x800) {
    text += char(0xC0 | (code >> 6));
    text += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += char(0xE0 | (code >> 12));
    text += char(0x80 | ((code >> 6) & 0x3F));
    text += char(0x80 | (code & 0x3F));
  } else {
    text += char(0xF0 | (code >> 18));
    text += char(0x80 | ((code >> 12) & 0x3F));
    text += char(0x80 | ((code >> 6) & 0x3F));
    text += char(0x80 | (code & 0x3F));
  }
}

// UTF-16 after its byte-order mark, as UTF-8.
std::string utf8FromUtf16(std::string_view bytes, bool bigEndian, const std::string& listName) {
  const auto malformed = [&] {
    return UsageError("--files-from: " + listName + " is not well-formed UTF-16");
  };
  if (bytes.size() % 2 != 0) throw malformed();
  const auto unitAt = [&](std::size_t i) {
    const auto first = char32_t(static_cast<unsigned char>(bytes[i]));
    const auto second = char32_t(static_cast<unsigned char>(bytes[i + 1]));
    return bigEndian ? first << 8 | second : second << 8 | first;
  };
  std::string text;
  // Enough for the worst case: a two-byte unit becomes at most three bytes, a four-byte pair stays
  // at four.
  text.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t code = unitAt(i);
    if (code >= 0xDC00 && code <= 0xDFFF) throw malformed();
    if (code >= 0xD800 && code <= 0xDBFF) {
      i += 2;
      if (i >= bytes.size()) throw malformed();
      const char32_t low = unitAt(i);
      if (low < 0xDC00 || low > 0xDFFF) throw malformed();
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(text, code);
  }
  return text;
}

bool isUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = firstUtf8Character(text).length;
    // Length 0 marks bytes that form no character; going on would remove nothing and loop for
    // ever.
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace

std::vector<std::string> namesInList(std::string bytes, const std::string& listName,
                                     bool nullSeparated, bool namesMustBeUtf8) {
  std::string_view text = bytes;
  std::string decoded;
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  } else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    decoded = utf8FromUtf16(text.substr(2), text[0] == '\xFE', listName);
    bytes.clear();
    text = decoded;
  }
  const char end = nullSeparated ? '\0' : '\n';
  std::vector<std::string> names;
  // Empty lines are counted though they give no name, so the number in a message matches the line
  // in the list. An end character after the last name adds no further entry.
  for (std::size_t line = 1; !text.empty(); ++line) {
    const std::size_t length = text.find(end);
    std::string_view name = text.substr(0, length);
    text.remove_prefix(length == std::string_view::npos ? text.size() : length + 1);
    if (!nullSeparated && name.ends_with('\r')) name.remove_suffix(1);
    const std::string where =
        "--files-from: " + listName + (nullSeparated ? ": name " : ": line ") + std::to_string(line);
    // Without --null a NUL would cut the name short where the system reads it.
    if (name.find('\0') != std::string_view::npos)
      throw UsageError(where + " holds a NUL byte: use --null for a list of NUL-ended names");
    if (namesMustBeUtf8 && !isUtf8(name)) throw UsageError(where + " is not UTF-8: save the list as UTF-8");
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> readFileList(const std::string& path, bool nullSeparated, std::istream& standardInput) {
  // Far beyond any archive's list; an endless source such as a device ends here.
  constexpr std::size_t maxListBytes = std::size_t(256) << 20;
  const std::string listName = path == "-" ? "standard input" : path;
  std::ifstream file;
  if (path != "-") {
    file.open(pathFromUtf8(path), std::ios::binary);
    if (!file) throw UsageError("--files-from: cannot read " + path);
  }
  std::istream& in = path == "-" ? standardInput : file;
  std::string bytes;
  char buffer[65536];
  // The last block is usually short and sets the fail state, so gcount decides whether its bytes
  // are still taken.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    const auto got = std::size_t(in.gcount());
    if (bytes.size() + got > maxListBytes) throw UsageError("--files-from: " + listName + " is larger than 256 MiB");
    bytes.append(buffer, got);
  }
  if (in.bad()) throw UsageError("--files-from: cannot read " + listName);
  return namesInList(std::move(bytes), listName, nullSeparated, namesMustBeUtf8());
}

}  // namespace merovac::cli
