/*
 * Loads the catalogue into a translator that the application owns once it is installed, and
 * deletes it if loading fails.
 */
#include "main_unit/qt_czech.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtCzech(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  if (!translator->load("qtbase_cs", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
