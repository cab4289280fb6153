#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace merovac {

// Encodes a picture in the picture buffer's layout as an uncompressed 24-bit BMP
// (BITMAPINFOHEADER, bottom-up rows padded to four bytes).
std::vector<std::uint8_t> encodeBmp24(int width, int height, const std::uint8_t* bgr);

// Writes encodeBmp24's bytes to a file; fails with "Unable to create file" and the path.
void writeBmp24File(const std::string& path, int width, int height, const std::uint8_t* bgr);

}  // namespace merovac
