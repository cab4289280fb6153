#include <QApplication>
#include <QIcon>
#include <cstdio>

#include "main_unit/main_unit.hpp"
#include "main_unit/qt_czech.hpp"
#include "platform/graphical_session.hpp"

int main(int argc, char* argv[]) {
  // Qt aborts when it finds no display; a session without one gets a plain message instead.
  if (merovac::graphicalSessionMissing()) {
    std::fputs("merovac: the window needs a graphical session, and no display was found "
               "(DISPLAY is not set).\n",
               stderr);
    return 1;
  }
  QApplication application(argc, argv);
  installQtCzech(application);
  // Windows takes the icon from the program file; X11 desktops need it from the program.
  QIcon icon;
  for (int size : {16, 32, 48, 256}) icon.addFile(QString(":/icon/merovac-%1.png").arg(size));
  QApplication::setWindowIcon(icon);
  // Wayland desktops find the icon and the name through the desktop entry of this name.
  QGuiApplication::setDesktopFileName(MEROVAC_APP_ID);
  TMerovac Merovac;
  Merovac.show();
  // "merovac PICTURE|FOLDER", as a desktop's "Open with" starts it.
  Merovac.openArguments(QApplication::arguments().mid(1));
  return QApplication::exec();
}
