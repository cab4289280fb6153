#include "platform/safe_write.hpp"

namespace merovac {

void FileReplacement::write(std::string_view text) {
  write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  FileReplacement replacement(path);
  replacement.write(bytes);
  replacement.commit();
}

}  // namespace merovac
