#pragma once

#include <string>
#include <vector>

namespace merovac::cli {

// The pictures of a folder: plain files (or links to them) whose names end in .png, .bmp,
// .jpg (the window's file list), .jpeg, .tif or .tiff in any letter case, no hidden files (names
// beginning with "."), sorted by name without regard to ASCII letter case, ties by bytes.
// Each as the folder joined with the name. A folder that cannot be read raises Error.
std::vector<std::string> picturesInFolder(const std::string& folder);

}  // namespace merovac::cli
