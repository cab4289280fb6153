#include "chain/front_end.hpp"

namespace merovac {

int FrontEnd::selectedCount() const {
  int count = 0;
  for (int i = 0; i < itemCount(); ++i) count += isSelected(i) ? 1 : 0;
  return count;
}

std::string FrontEnd::firstSelectedText() const {
  for (int i = 0; i < itemCount(); ++i)
    if (isSelected(i)) return itemText(i);
  return {};
}

}  // namespace merovac
