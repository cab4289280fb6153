#pragma once

// The layout of fuzz_chain's input, shared with the seed generator: mode, width - 100,
// height - 100 (each taken modulo 61), c1 and c2 (two bytes each, little-endian), threshold,
// then the picture's content as the mode reads it.

#include <cmath>
#include <cstdint>

namespace merovac::fuzz {

enum Mode : std::uint8_t { RawBytes, Flat, OnePixelBands, AllWhite, AllBlack, ModeCount };

// 0..65535 spread logarithmically over the parameter controls' range 0.01..999, both ends
// included.
inline double parameterOfWord(unsigned word) {
  if (word == 0) return 0.01;
  if (word >= 0xFFFF) return 999.0;
  return 0.01 * std::exp(std::log(99900.0) * word / 65535.0);
}

inline unsigned wordOfParameter(double c) {
  return unsigned(std::lround(std::log(c / 0.01) / std::log(99900.0) * 65535.0));
}

}  // namespace merovac::fuzz
