/*
 * Splits a list of names, read in blocks, at one end byte and keeps the non-empty pieces in list
 * order. A failure leaves as a UsageError, so the caller gets the whole list or none.
 */
#include "cli/file_list.hpp"

#include <fstream>

#include "cli/options.hpp"
#include "platform/utf8_path.hpp"

namespace merovac::cli {

std::vector<std::string> readFileList(const std::string& path, bool nullSeparated, std::istream& standardInput) {
  // Far beyond any archive's list; an endless source such as a device ends here.
  constexpr std::size_t maxListBytes = std::size_t(256) << 20;
  std::ifstream file;
  if (path != "-") {
    file.open(pathFromUtf8(path), std::ios::binary);
    if (!file) throw UsageError("--files-from: cannot read " + path);
  }
  std::istream& in = path == "-" ? standardInput : file;
  const char end = nullSeparated ? '\0' : '\n';
  std::vector<std::string> names;
  std::string name;
  std::size_t total = 0;
  const auto keep = [&] {
    if (!nullSeparated && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
    name.clear();
  };
  char buffer[65536];
  // The last block is usually short: read then fails, but gcount still tells its bytes, which must
  // be taken before the loop ends.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    const auto got = std::size_t(in.gcount());
    total += got;
    if (total > maxListBytes) throw UsageError("--files-from: " + path + " is larger than 256 MiB");
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] == end)
        keep();
      else
        name += buffer[i];
    }
  }
  if (in.bad()) throw UsageError("--files-from: cannot read " + path);
  // A last name without its end byte is kept too.
  keep();
  return names;
}

}  // namespace merovac::cli
