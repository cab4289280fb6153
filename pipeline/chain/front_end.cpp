/*
 * Answers questions about the selection by walking the file list from index 0 through the virtual
 * accessors.
 */
#include "chain/front_end.hpp"

namespace merovac {

int FrontEnd::selectedFileCount() const {
  int count = 0;
  for (int i = 0; i < fileCount(); ++i) count += isFileSelected(i) ? 1 : 0;
  return count;
}

std::string FrontEnd::firstSelectedFileText() const {
  for (int i = 0; i < fileCount(); ++i)
    if (isFileSelected(i)) return fileText(i);
  return {};
}

}  // namespace merovac
