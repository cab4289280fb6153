#include "picture_saving.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "bmp_loader.hpp"
#include "bmp_writer.hpp"
#include "error.hpp"
#include "platform/bounded_read.hpp"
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

// The bytes of the file the picture was last loaded from, when they decode to exactly the
// picture: a picture already held as BMP is written unchanged. Else, and for a file larger
// than any plain BMP of the picture's size (one that carries more than the picture), none.
std::optional<std::vector<std::uint8_t>> loadedFileShowing(const merovac::Picture& picture) {
  if (picture.loadedPath().empty()) return std::nullopt;
  try {
    merovac::InputFile file(picture.loadedPath());
    const std::uint64_t pixels = std::uint64_t(picture.width()) * std::uint64_t(picture.height());
    const std::uint64_t largestPlain = 4 * pixels + 4 * std::uint64_t(picture.height()) + 64 * 1024;
    if (file.size() > largestPlain) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    file.read(bytes, std::size_t(file.size()));
    const merovac::DecodedPicture loaded = merovac::decodeBmp(bytes);
    if (loaded.width == picture.width() && loaded.height == picture.height() &&
        std::equal(loaded.pixels.begin(), loaded.pixels.end(), picture.buffer()))
      return bytes;
  } catch (const merovac::Error&) {
    // gone, unreadable or no BMP picture: the picture is encoded anew
  }
  return std::nullopt;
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
  std::vector<std::uint8_t> bytes;
  if (format != "bmp")
    bytes = encodeWithQt(picture, format);
  else if (std::optional<std::vector<std::uint8_t>> loaded = loadedFileShowing(picture))
    bytes = std::move(*loaded);
  else
    bytes = merovac::encodeBmp24(picture.width(), picture.height(), picture.buffer());
  merovac::writeFileBytes(path, bytes);
}
