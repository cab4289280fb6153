#include "picture_files/picture_folder.hpp"

#include <algorithm>
#include <optional>

#include "picture_files/file_name_order.hpp"
#include "picture_files/picture_formats.hpp"
#include "platform/error.hpp"
#include "platform/folders.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {
namespace {

bool isPictureName(const std::string& name, PictureKinds kinds) {
  const FileExtension* extension = pictureExtensionOf(name);
  return extension && (kinds == PictureKinds::CommandLine || extension->inFileList);
}

}  // namespace

std::vector<std::string> pictureNames(const std::string& folder, PictureKinds kinds) {
  const std::optional<std::vector<FolderEntry>> entries = folderEntries(folder);
  if (!entries) throw Error("Unable to read folder \"" + folder + "\"");
  std::vector<std::string> names;
  for (const FolderEntry& entry : *entries)
    if (entry.isFile && !entry.isHidden && isPictureName(entry.name, kinds))
      names.push_back(entry.name);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return fileNameLess(a, b); });
  return names;
}

std::vector<std::string> picturesInFolder(const std::string& folder, PictureKinds kinds) {
  std::vector<std::string> paths;
  for (const std::string& name : pictureNames(folder, kinds))
    paths.push_back(utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(name)));
  return paths;
}

}  // namespace merovac
