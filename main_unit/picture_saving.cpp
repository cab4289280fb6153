#include "picture_saving.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "bmp_writer.hpp"
#include "error.hpp"
#include "platform/safe_write.hpp"
#include "platform/utf8_path.hpp"

namespace {

// The Qt image format of a file name's extension; empty when the extension names none.
std::string formatOf(const std::string& path) {
  std::string extension = merovac::utf8FromPath(merovac::pathFromUtf8(path).extension());
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (extension == ".png") return "png";
  if (extension == ".bmp") return "bmp";
  if (extension == ".jpeg" || extension == ".jpg" || extension == ".jpe" || extension == ".jfif")
    return "jpeg";
  if (extension == ".tif" || extension == ".tiff") return "tiff";
  return {};
}

std::vector<std::uint8_t> encodeWithQt(const merovac::Picture& picture, const std::string& format) {
  // Qt writes TIFF only through a plugin that a deployment may lack (the Windows one does).
  const QByteArray qtFormat = QByteArray::fromStdString(format);
  if (!QImageWriter::supportedImageFormats().contains(qtFormat))
    throw merovac::Error(qtFormat.toUpper().toStdString() + " is not available");
  const QImage image(picture.buffer(), picture.width(), picture.height(), 3 * picture.width(),
                     QImage::Format_BGR888);
  QByteArray bytes;
  QBuffer device(&bytes);
  device.open(QIODevice::WriteOnly);
  QImageWriter writer(&device, qtFormat);
  if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
    throw merovac::Error(writer.errorString().toStdString());
  return {bytes.begin(), bytes.end()};
}

}  // namespace

void savePicture(const merovac::Picture& picture, const std::string& path) {
  const std::string format = formatOf(path);
  if (format.empty()) throw merovac::Error("Unknown picture extension");
  if (picture.empty()) throw merovac::Error("Nothing to save: the picture is empty");
  const std::vector<std::uint8_t> bytes =
      format == "bmp" ? merovac::encodeBmp24(picture.width(), picture.height(), picture.buffer())
                      : encodeWithQt(picture, format);
  merovac::writeFileBytes(path, bytes);
}
