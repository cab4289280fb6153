// The pixel size a TIFF states: OME-XML, then ImageJ's description, then the resolution tags.
// Each gives a pixel's width and its height, which may differ.

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "picture_files/decoders.hpp"
#include "picture_files/ome_description.hpp"

namespace merovac {
namespace {

std::optional<double> positiveNumber(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || !(value > 0.0))
    return std::nullopt;
  return value;
}

// A scale worked out from a resolution tag, which the library hands out as a float: the
// shortest decimal that is the same float, so that 1 / 2.857143 gives 0.35, not 0.3499999916.
double toTagPrecision(double micrometres) {
  std::array<char, 32> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), float(micrometres));
  double value = micrometres;
  std::from_chars(text.data(), written.ptr, value);
  return value;
}

// A field's scale, or the field named in `refused` when its scale lies outside what a
// scale may be.
StatedScale checked(double micrometresPerPixel, ScaleSource source, std::string field) {
  if (isUsableScale(micrometresPerPixel)) return {PixelScale{micrometresPerPixel, source}, {}};
  return {std::nullopt, std::move(field)};
}

// The width and the height together; the height's own scale where the file states it
// (`height` has a scale or a refusal), else the width's.
StatedScale bothWays(StatedScale width, StatedScale height) {
  if (!width.scale) return width;
  if (!height.scale && !height.refused.empty()) return height;
  const double y = height.scale ? height.scale->micrometresPerPixel : width.scale->micrometresPerPixel;
  return {pixelScale(width.scale->micrometresPerPixel, y, width.scale->source), {}};
}

// OME's PhysicalSize`axis` of a <Pixels> tag; nothing when absent or not a length.
StatedScale omeSize(std::string_view pixels, const std::string& axis) {
  const std::optional<std::string_view> size = xmlAttribute(pixels, "PhysicalSize" + axis);
  if (!size) return {};
  const std::optional<double> value = positiveNumber(*size);
  // OME's unit defaults to the micrometre.
  const std::string_view unitName = xmlAttribute(pixels, "PhysicalSize" + axis + "Unit").value_or("µm");
  const std::optional<double> unit = micrometresPerUnit(unitName);
  if (!value || !unit) return {};
  // For the message: the value as the file writes it, cut short where it is long.
  const std::string field =
      "OME PhysicalSize" + axis + " " + std::string(size->substr(0, 40)) + " " + std::string(unitName);
  // Compared before the product, which could overflow.
  if (*value > MaxScaleUmPerPx / *unit) return {std::nullopt, field};
  return checked(*value * *unit, ScaleSource::Ome, field);
}

StatedScale omeScale(std::string_view xml, std::uint64_t ifd) {
  const std::optional<std::string_view> pixels = omePixelsOfIfd(xml, ifd);
  if (!pixels) return {};
  return bothWays(omeSize(*pixels, "X"), omeSize(*pixels, "Y"));
}

// `perUnit` / `resolution`, the micrometres of a pixel `resolution` of which make a unit;
// `field` names the resolution for a message.
StatedScale scaleOfResolution(double perUnit, double resolution, ScaleSource source, const std::string& field) {
  // Compared before the quotient, which could overflow.
  if (resolution < perUnit / MaxScaleUmPerPx) return {std::nullopt, field};
  return checked(toTagPrecision(perUnit / resolution), source, field);
}

// A resolution as the tag holds it, a float.
std::string resolutionText(double value) {
  std::array<char, 32> text{};
  return std::string(text.data(), std::to_chars(text.data(), text.data() + text.size(), float(value)).ptr);
}

// The scale of a resolution tag's `resolution` pixels per `unitName` (`perUnit` µm);
// nothing where the tag is absent.
StatedScale resolutionScale(const char* tag, double resolution, double perUnit, ScaleSource source,
                            std::string_view unitName) {
  if (!(resolution > 0.0) || !std::isfinite(resolution)) return {};
  return scaleOfResolution(perUnit, resolution, source,
                           std::string(tag) + " " + resolutionText(resolution) + " per " + std::string(unitName));
}

// ImageJ keeps the unit in its description ("unit=micron") and a pixel's width and height
// as the inverse of the X and Y resolution; "spacing" is the distance between slices, not a
// pixel's.
StatedScale imageJScale(const TiffScaleTags& tags) {
  const std::string_view description = tags.description;
  std::optional<double> unit;
  std::string_view unitName;
  std::size_t at = 0;
  while (at < description.size()) {
    std::size_t end = description.find('\n', at);
    if (end == std::string_view::npos) end = description.size();
    const std::string_view line = description.substr(at, end - at);
    if (line.substr(0, 5) == "unit=") {
      unitName = line.substr(5);
      unit = micrometresPerUnit(unitName);
    }
    at = end + 1;
  }
  if (!unit) return {};
  return bothWays(resolutionScale("XResolution", tags.xResolution, *unit, ScaleSource::ImageJ, unitName),
                  resolutionScale("YResolution", tags.yResolution, *unit, ScaleSource::ImageJ, unitName));
}

bool isOme(std::string_view description) { return description.find("<OME") != std::string_view::npos; }
bool isImageJ(std::string_view description) { return description.substr(0, 7) == "ImageJ="; }

// Resolution tags: a real unit, and not a screen's 72 or 96 dots per inch, which writers
// store whatever the picture.
StatedScale resolutionTagsScale(const TiffScaleTags& tags) {
  const auto screen = [](double r) { return r == 72.0 || r == 96.0; };
  // The library's float resolution has about 7 digits: the scale is given to as many.
  const double perUnit = tags.unit == 2 && !screen(tags.xResolution) && !screen(tags.yResolution) ? 25400.0
                         : tags.unit == 3                                                         ? 10000.0
                                                                                                  : 0.0;
  if (perUnit == 0.0) return {};
  const std::string_view unitName = tags.unit == 2 ? "inch" : "cm";
  return bothWays(resolutionScale("XResolution", tags.xResolution, perUnit, ScaleSource::Tiff, unitName),
                  resolutionScale("YResolution", tags.yResolution, perUnit, ScaleSource::Tiff, unitName));
}

}  // namespace

std::optional<double> micrometresPerUnit(std::string_view unit) {
  while (!unit.empty() && (unit.back() == '\r' || unit.back() == ' ')) unit.remove_suffix(1);
  if (unit == "micron" || unit == "microns" || unit == "um" || unit == "\u00B5m" || unit == "\u03BCm" ||
      unit == "\\u00B5m" || unit == "\xB5m")
    return 1.0;
  if (unit == "nm") return 1e-3;
  if (unit == "mm") return 1e3;
  if (unit == "cm") return 1e4;
  if (unit == "m") return 1e6;
  return std::nullopt;
}

StatedScale tiffScale(const TiffScaleTags& first, const TiffScaleTags& page, std::uint64_t ifd) {
  if (isOme(first.description)) return omeScale(first.description, ifd);
  if (isImageJ(first.description)) return imageJScale(first);
  if (isOme(page.description)) return omeScale(page.description, ifd);
  return resolutionTagsScale(page);
}

std::optional<int> omeSignificantBits(std::string_view firstDescription, std::uint64_t ifd) {
  if (!isOme(firstDescription)) return std::nullopt;
  const std::optional<std::string_view> pixels = omePixelsOfIfd(firstDescription, ifd);
  const std::optional<std::string_view> bits = pixels ? xmlAttribute(*pixels, "SignificantBits") : std::nullopt;
  int value = 0;
  if (!bits || std::from_chars(bits->data(), bits->data() + bits->size(), value).ptr != bits->data() + bits->size())
    return std::nullopt;
  return value;
}

}  // namespace merovac
