#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace merovac {

// Encodes a picture in the picture buffer's layout (chain/picture.hpp) as an 8-bit RGB PNG
// without interlacing.
std::vector<std::uint8_t> encodePng24(int width, int height, const std::uint8_t* bgr);

// Writes encodePng24's bytes to a file; fails with "Unable to create file" and the path.
void writePng24File(const std::string& path, int width, int height, const std::uint8_t* bgr);

}  // namespace merovac
