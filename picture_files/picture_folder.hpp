#pragma once

#include <string>
#include <vector>

namespace merovac {

// Which names are pictures, by the extensions of the table of formats: the window's file
// list shows .png, .bmp and .jpg; the command line measures .jpeg, .tif and .tiff too.
enum class PictureKinds { FileList, CommandLine };

// The pictures of a folder: plain files (or links to them) whose names end in one of the
// kinds' extensions in any letter case, no hidden files (names beginning with ".", on Windows also
// those marked hidden), in the order of fileNameLess. A folder that cannot be read raises Error.
std::vector<std::string> pictureNames(const std::string& folder,
                                      PictureKinds kinds = PictureKinds::FileList);

// The same pictures, each as the folder joined with its name.
std::vector<std::string> picturesInFolder(const std::string& folder,
                                          PictureKinds kinds = PictureKinds::FileList);

}  // namespace merovac
