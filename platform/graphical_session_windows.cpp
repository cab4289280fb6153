/*
 * Gives a constant answer, without consulting the environment or the system.
 */
#include "platform/graphical_session.hpp"

namespace merovac {

bool graphicalSessionMissing() { return false; }

}  // namespace merovac
