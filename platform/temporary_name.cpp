#include "platform/temporary_name.hpp"

#include <random>

namespace merovac {

std::string temporaryNameFor(std::string_view fileName) {
  const std::size_t room = MaxFileNameBytes - 2 - TemporarySuffixLength;  // "." and "~"
  std::size_t kept = std::min(fileName.size(), room);
  // Never cut a UTF-8 character: its continuation bytes are 10xxxxxx.
  while (kept > 0 && kept < fileName.size() &&
         (static_cast<unsigned char>(fileName[kept]) & 0xC0) == 0x80)
    --kept;
  std::string name = "." + std::string(fileName.substr(0, kept)) + "~";
  // The system's entropy, not a seeded sequence: another user must not guess the next name.
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device entropy;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (std::size_t i = 0; i < TemporarySuffixLength; ++i) name += alphabet[pick(entropy)];
  return name;
}

}  // namespace merovac
