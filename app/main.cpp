#include <QApplication>
#include <cstdio>

#include "main_unit.hpp"
#include "qt_czech.hpp"

namespace {

// Qt aborts when it finds no display; a session without one gets a plain message instead.
bool displayMissing() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
         qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
  return false;
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
  if (displayMissing()) {
    std::fputs("merovac: the window needs a graphical session, and no display was found "
               "(DISPLAY is not set).\n",
               stderr);
    return 1;
  }
  QApplication application(argc, argv);
  installQtCzech(application);
  TMerovac Merovac;
  Merovac.show();
  return QApplication::exec();
}
