#include "main_unit/picture_saving.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <vector>

#include "picture_files/bmp_loader.hpp"
#include "picture_files/bmp_writer.hpp"
#include "platform/bounded_read.hpp"
#include "platform/error.hpp"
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

// The file the picture was last loaded from, as it is on disk, when it still holds exactly the
// picture shown: a BMP picture is then saved as that file. Nothing otherwise, also for a file
// much longer than what its loading read (a long trailer is not worth holding whole).
std::optional<std::vector<std::uint8_t>> loadedFileShown(const merovac::Picture& picture) {
  if (picture.loadedPath().empty()) return std::nullopt;
  try {
    merovac::InputFile input(picture.loadedPath());
    constexpr std::uint64_t trailerKept = 4096;
    if (input.size() > picture.loadedFileBytes().size() + trailerKept) return std::nullopt;
    std::vector<std::uint8_t> file;
    input.read(file, std::size_t(input.size()));
    const merovac::DecodedPicture loaded = merovac::decodeBmp(file);
    if (loaded.width != picture.width() || loaded.height != picture.height() ||
        !std::equal(loaded.pixels.begin(), loaded.pixels.end(), picture.buffer()))
      return std::nullopt;
    return file;
  } catch (const merovac::Error&) {
    return std::nullopt;  // gone, changed or no BMP picture: the picture is encoded afresh
  }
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
  std::vector<std::uint8_t> bytes;
  if (format != "bmp")
    bytes = encodeWithQt(picture, format);
  else if (auto loaded = loadedFileShown(picture))
    bytes = std::move(*loaded);
  else
    bytes = merovac::encodeBmp24(picture.width(), picture.height(), picture.buffer());
  merovac::writeFileBytes(path, bytes);
}
