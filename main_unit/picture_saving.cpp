#include "picture_saving.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "bmp_loader.hpp"
#include "bmp_writer.hpp"
#include "error.hpp"
#include "platform/safe_write.hpp"
#include "platform/utf8_path.hpp"

namespace {

// The Qt image format of a file name's extension, the text after the last "." of the name
// in any letter case; empty when it names none.
std::string formatOf(const std::string& path) {
  const std::string name = merovac::utf8FromPath(merovac::pathFromUtf8(path).filename());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string extension = name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (extension == "png") return "png";
  if (extension == "bmp") return "bmp";
  if (extension == "jpeg" || extension == "jpg" || extension == "jpe" || extension == "jfif")
    return "jpeg";
  if (extension == "tif" || extension == "tiff") return "tiff";
  return {};
}

// Whether the picture shows exactly what the file it was last loaded from holds, so that
// the file's own bytes are the picture in BMP already.
bool showsLoadedFile(const merovac::Picture& picture) {
  const std::vector<std::uint8_t>& file = picture.loadedFileBytes();
  if (file.empty()) return false;
  try {
    const merovac::DecodedPicture loaded = merovac::decodeBmp(file);
    return loaded.width == picture.width() && loaded.height == picture.height() &&
           std::equal(loaded.pixels.begin(), loaded.pixels.end(), picture.buffer());
  } catch (const merovac::Error&) {
    return false;  // the last file read was no BMP picture
  }
}

std::vector<std::uint8_t> encodeWithQt(const merovac::Picture& picture, const std::string& format) {
  const QImage image(picture.buffer(), picture.width(), picture.height(), 3 * picture.width(),
                     QImage::Format_BGR888);
  QByteArray bytes;
  QBuffer device(&bytes);
  device.open(QIODevice::WriteOnly);
  QImageWriter writer(&device, QByteArray::fromStdString(format));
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
      format != "bmp"            ? encodeWithQt(picture, format)
      : showsLoadedFile(picture) ? picture.loadedFileBytes()
                                 : merovac::encodeBmp24(picture.width(), picture.height(), picture.buffer());
  merovac::writeFileBytes(path, bytes);
}
