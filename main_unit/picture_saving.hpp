#pragma once

#include <string>

#include "picture.hpp"

// Writes the picture to `path` in the format its extension names, in any letter case:
// png; bmp (24 bits per pixel); jpeg, jpg, jpe, jfif; tif, tiff. Anything else, no
// extension included, fails with "Unknown picture extension" before a file is touched; an
// empty picture with "Nothing to save: the picture is empty"; a format this Qt cannot write
// with "<FORMAT> is not available" ("TIFF is not available"). The picture is encoded
// first, so an existing file is replaced only by a complete picture; one that cannot be
// created fails with "Unable to create file "<path>"".
void savePicture(const merovac::Picture& picture, const std::string& path);
