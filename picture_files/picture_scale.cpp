// The pixel size a TIFF states: OME-XML, then ImageJ's description, then the resolution tags.

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "picture_files/decoders.hpp"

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

// The value of attribute `name` in the first element that has it; none when absent.
std::optional<std::string_view> attribute(std::string_view xml, std::string_view name) {
  for (std::size_t at = xml.find(name); at != std::string_view::npos; at = xml.find(name, at + 1)) {
    const bool starts = at > 0 && (xml[at - 1] == ' ' || xml[at - 1] == '\n' || xml[at - 1] == '\t' || xml[at - 1] == '\r');
    std::size_t i = at + name.size();
    if (!starts || i + 1 >= xml.size() || xml[i] != '=' || (xml[i + 1] != '"' && xml[i + 1] != '\'')) continue;
    const char quote = xml[i + 1];
    const std::size_t end = xml.find(quote, i + 2);
    if (end == std::string_view::npos) return std::nullopt;
    return xml.substr(i + 2, end - i - 2);
  }
  return std::nullopt;
}

// A field's scale, or the field named in `refused` when its scale lies outside what a
// scale may be.
StatedScale checked(double micrometresPerPixel, ScaleSource source, std::string field) {
  if (isUsableScale(micrometresPerPixel)) return {PixelScale{micrometresPerPixel, source}, {}};
  return {std::nullopt, std::move(field)};
}

StatedScale omeScale(std::string_view xml) {
  const std::optional<std::string_view> size = attribute(xml, "PhysicalSizeX");
  if (!size) return {};
  const std::optional<double> value = positiveNumber(*size);
  // OME's unit defaults to the micrometre.
  const std::string_view unitName = attribute(xml, "PhysicalSizeXUnit").value_or("µm");
  const std::optional<double> unit = micrometresPerUnit(unitName);
  if (!value || !unit) return {};
  // For the message: the value as the file writes it, cut short where it is long.
  const std::string field = "OME PhysicalSizeX " + std::string(size->substr(0, 40)) + " " + std::string(unitName);
  // Compared before the product, which could overflow.
  if (*value > MaxScaleUmPerPx / *unit) return {std::nullopt, field};
  return checked(*value * *unit, ScaleSource::Ome, field);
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

// ImageJ keeps the unit in its description ("unit=micron") and the pixel width as the
// inverse of the X resolution; "spacing" is the distance between slices, not a pixel's.
StatedScale imageJScale(std::string_view description, double xResolution) {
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
  if (!unit || !(xResolution > 0.0) || !std::isfinite(xResolution)) return {};
  return scaleOfResolution(*unit, xResolution, ScaleSource::ImageJ,
                           "XResolution " + resolutionText(xResolution) + " per " + std::string(unitName));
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

StatedScale tiffScale(std::string_view description, double xResolution, double yResolution, int unit) {
  if (description.find("<OME") != std::string_view::npos) return omeScale(description);
  if (description.substr(0, 7) == "ImageJ=") return imageJScale(description, xResolution);
  // Resolution tags: both directions agree, a real unit, and not a screen's 72 or 96 dots
  // per inch, which writers store whatever the picture.
  if (!(xResolution > 0.0) || !std::isfinite(xResolution) || (yResolution != 0.0 && yResolution != xResolution))
    return {};
  // The library's float resolution has about 7 digits: the scale is given to as many.
  const double perUnit = unit == 2 && xResolution != 72.0 && xResolution != 96.0 ? 25400.0
                         : unit == 3                                             ? 10000.0
                                                                                 : 0.0;
  if (perUnit == 0.0) return {};
  return scaleOfResolution(perUnit, xResolution, ScaleSource::Tiff,
                           "XResolution " + resolutionText(xResolution) + (unit == 2 ? " per inch" : " per cm"));
}

}  // namespace merovac
