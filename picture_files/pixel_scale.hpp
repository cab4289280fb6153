#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace merovac {

// Where a picture's pixel size comes from: the command line's option, a TIFF's resolution
// tags, ImageJ's description, OME-XML, a BMP's pixels per metre, the settings file's
// meritko_um_px, or nowhere.
enum class ScaleSource { None, Option, Tiff, ImageJ, Ome, Bmp, Settings };

// A scale is above 0 and at most a metre a pixel: far beyond any picture of a fibre, and a
// larger one would let the widths' statistics overflow.
inline constexpr double MaxScaleUmPerPx = 1e6;
inline bool isUsableScale(double micrometresPerPixel) {
  return micrometresPerPixel > 0.0 && micrometresPerPixel <= MaxScaleUmPerPx;
}

// "none", "option", "tiff", "imagej", "ome", "bmp" or "settings".
inline const char* scaleSourceName(ScaleSource source) {
  switch (source) {
    case ScaleSource::Option:
      return "option";
    case ScaleSource::Tiff:
      return "tiff";
    case ScaleSource::ImageJ:
      return "imagej";
    case ScaleSource::Ome:
      return "ome";
    case ScaleSource::Bmp:
      return "bmp";
    case ScaleSource::Settings:
      return "settings";
    case ScaleSource::None:
      break;
  }
  return "none";
}

// The size of one of a picture file's pixels: its width, along a row, and its height, along
// a column, where that differs (pixels that are not square).
struct PixelScale {
  double micrometresPerPixel = 0.0;  // the width; isUsableScale
  ScaleSource source = ScaleSource::None;
  std::optional<double> heightMicrometres{};  // isUsableScale; none for a square pixel
  double micrometresPerPixelY() const { return heightMicrometres.value_or(micrometresPerPixel); }
  bool operator==(const PixelScale&) const = default;
};

// A pixel `x` µm wide and `y` µm high; square where they are equal.
inline PixelScale pixelScale(double x, double y, ScaleSource source) {
  return {x, source, y == x ? std::nullopt : std::optional(y)};
}

// The scale of a BMP file whose first bytes are `head`: its pixels per metre in each
// direction, unless either is a screen's 72 or 96 dots per inch (2835 and 3780), which most
// writers store whatever the picture.
std::optional<PixelScale> bmpScale(std::span<const std::uint8_t> head);

}  // namespace merovac
