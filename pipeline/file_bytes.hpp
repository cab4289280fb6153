#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace merovac {

// Replaces a file's content with `bytes`; fails with "Unable to create file" or
// "Unable to write file" and the path in double quotes.
void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace merovac
