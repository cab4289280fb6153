/*
 * Stops at the first of three environment variables that is set and not empty; an empty one counts
 * as unset.
 */
#include <cstdlib>
#include <initializer_list>

#include "platform/graphical_session.hpp"

namespace merovac {

bool graphicalSessionMissing() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return false;
  }
  return true;
}

}  // namespace merovac
