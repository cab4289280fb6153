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

// The size of one of a picture file's pixels.
struct PixelScale {
  double micrometresPerPixel = 0.0;  // isUsableScale
  ScaleSource source = ScaleSource::None;
  bool operator==(const PixelScale&) const = default;
};

// The scale of a BMP file whose first bytes are `head`: its pixels per metre when both
// directions agree and it is not a screen's 72 or 96 dots per inch (2835 and 3780), which
// most writers store whatever the picture.
std::optional<PixelScale> bmpScale(std::span<const std::uint8_t> head);

}  // namespace merovac
