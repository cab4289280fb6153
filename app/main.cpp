#include <QApplication>

#include "main_unit.hpp"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  TMerovac Merovac;
  Merovac.show();
  return QApplication::exec();
}
