#pragma once

#include <string>
#include <string_view>

namespace merovac {

// A hidden name for a temporary file beside the file `fileName`: "." and as much of the
// name as fits (cut between UTF-8 characters), "~" and a fixed number of random letters and
// digits. Every call gives a new suffix; the name never exceeds the 255 bytes that file
// systems allow for one name, so that any file that can exist can also be replaced.
std::string temporaryNameFor(std::string_view fileName);

inline constexpr std::size_t MaxFileNameBytes = 255;
inline constexpr std::size_t TemporarySuffixLength = 10;

}  // namespace merovac
