/*
 * Works out the window's folders from where the program runs, and converts paths between Qt's form
 * and the system's. Initial folder and installation test share one computed samples path: the
 * first uses it only if it exists on disk, the second just compares it as text. Nothing is kept
 * between calls, so the order of calls is free.
 */
#include "main_unit/window_paths.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <filesystem>

#include "platform/utf8_path.hpp"

std::string programPath(const QString& qtPath) { return QDir::toNativeSeparators(qtPath).toStdString(); }

std::string fileNameOf(const std::string& path) {
  return merovac::utf8FromPath(merovac::pathFromUtf8(path).filename());
}

std::string folderOf(const std::string& path) {
  return merovac::utf8FromPath(merovac::pathFromUtf8(path).parent_path());
}

namespace {

std::filesystem::path installedSamples() {
  return merovac::pathFromUtf8(QCoreApplication::applicationDirPath().toStdString()) /
         MEROVAC_SAMPLES_FROM_BINDIR;
}

// Whether `path` is `folder` or lies in it, compared as Qt cleans both.
bool within(const QString& path, const QString& folder) {
  const QString cleanPath = QDir::cleanPath(path), cleanFolder = QDir::cleanPath(folder);
  const Qt::CaseSensitivity sensitivity =
      QDir::separator() == '\\' ? Qt::CaseInsensitive : Qt::CaseSensitive;
  // The added "/" keeps a sibling out: "/opt/app-data" is not within "/opt/app". A root such as
  // "/" already ends with one.
  return cleanPath.compare(cleanFolder, sensitivity) == 0 ||
         cleanPath.startsWith(cleanFolder.endsWith('/') ? cleanFolder : cleanFolder + '/', sensitivity);
}

}  // namespace

std::string initialFolder() {
  const std::filesystem::path installed = installedSamples();
  // With an error code, a failed lookup counts as no folder instead of throwing.
  std::error_code ignored;
  if (std::filesystem::is_directory(installed, ignored))
    return merovac::utf8FromPath(installed.lexically_normal());
  return merovac::withSystemSeparators(MEROVAC_SOURCE_SAMPLES_DIR);
}

bool insideInstallation(const std::string& folder) {
  const QString path = QDir::fromNativeSeparators(QString::fromStdString(folder));
  const QString samples =
      QDir::fromNativeSeparators(QString::fromStdString(merovac::utf8FromPath(installedSamples().lexically_normal())));
  return within(path, QCoreApplication::applicationDirPath()) || within(path, samples);
}

bool writableFolder(const std::string& folder) {
  // QDir takes an empty path as the current directory, so it is refused first.
  if (folder.empty() || !QDir(QString::fromStdString(folder)).exists()) return false;
  // The X's become a unique name, so no existing file is touched; the destructor removes the
  // probe.
  QTemporaryFile probe(QDir(QString::fromStdString(folder)).filePath(".merovac-XXXXXX"));
  return probe.open();
}

std::string documentsFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Qt may name a folder that does not exist.
  if (!documents.isEmpty() && QDir(documents).exists()) return programPath(documents);
  return programPath(QDir::homePath());
}
