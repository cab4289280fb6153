#pragma once

#include <string>
#include <vector>

namespace merovac {

// The pictures of a folder, as the window's file list shows them and the command line
// measures them: plain files (or links to them) whose names end in one of the extensions of
// the table of formats (*.png;*.bmp;*.jpg;*.jpeg;*.tif;*.tiff) in any letter case, no hidden files (names beginning with ".", on Windows also
// those marked hidden), in the order of fileNameLess. A folder that cannot be read raises Error.
std::vector<std::string> pictureNames(const std::string& folder);

// The same pictures, each as the folder joined with its name.
std::vector<std::string> picturesInFolder(const std::string& folder);

}  // namespace merovac
