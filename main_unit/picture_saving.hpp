#pragma once

#include <string>

#include "chain/picture.hpp"

// Writes the picture to `path` in the format its extension (the text after the last "." of
// the name, in any letter case) names: png; bmp; jpeg, jpg, jpe, jfif; tif, tiff. A BMP is
// the loaded file's own bytes while the picture shows exactly that file, else 24 bits per
// pixel. Anything else, no extension included, fails with "Unknown picture extension"
// before a file is touched; an empty picture with "Nothing to save: the picture is empty";
// a format this Qt cannot write with "<FORMAT> is not available" ("TIFF is not available").
// The picture is encoded first, so an existing file is replaced only by a complete picture;
// one that cannot be created fails with "Unable to create file "<path>"".
void savePicture(const merovac::Picture& picture, const std::string& path);
