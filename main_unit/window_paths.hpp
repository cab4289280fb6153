#pragma once

#include <QString>
#include <string>

// The window's paths: Qt's dialogs give "/" on every system; the program shows and joins
// paths with the system's own separator.

// A path from Qt, with the system's separator.
std::string programPath(const QString& qtPath);
// The file name of a path, in either separator.
std::string fileNameOf(const std::string& path);
// The folder of a path, in either separator.
std::string folderOf(const std::string& path);

// The list's folder before one is chosen or stored: the installed samples when the program
// runs from its installation, else those of the source tree.
std::string initialFolder();
// Whether `folder` lies in the program's installation (its own folder or its samples'),
// where a standard user should keep no files of their own.
bool insideInstallation(const std::string& folder);
// Whether the user can create a file in `folder`, tried by creating and removing one.
bool writableFolder(const std::string& folder);
// The user's documents folder, else the home folder.
std::string documentsFolder();
