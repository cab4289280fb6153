#pragma once

#include <string>
#include <vector>

namespace merovac::cli {

// The pictures of a folder as the window's file list shows them: plain files (or links to
// them) whose names end in .png, .bmp or .jpg in any letter case, no hidden files (names
// beginning with "."), sorted by name without regard to ASCII letter case, ties by bytes.
// Each as the folder joined with the name. A folder that cannot be read raises Error.
std::vector<std::string> picturesInFolder(const std::string& folder);

// The order of that list: by name without regard to ASCII letter case, ties by bytes.
bool fileListOrder(const std::string& a, const std::string& b);

}  // namespace merovac::cli
