#include "file_bytes.hpp"

#include <fstream>

#include "error.hpp"

namespace merovac {

void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw Error("Unable to create file \"" + path + "\"");
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!file.flush()) throw Error("Unable to write file \"" + path + "\"");
}

}  // namespace merovac
