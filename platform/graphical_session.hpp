#pragma once

namespace merovac {

// Whether the window has no graphical session to open in: on POSIX systems none of DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM names one (Qt would abort there); Windows always has one.
bool graphicalSessionMissing();

}  // namespace merovac
