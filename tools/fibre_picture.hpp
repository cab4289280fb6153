#pragma once

#include <cstdint>
#include <vector>

namespace merovac::samples {

// SplitMix64: a tiny generator whose sequence is fixed by its seed alone.
class NoiseSource {
 public:
  explicit NoiseSource(std::uint64_t seed) : state_(seed) {}
  // Uniform in [0, 1).
  double next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_;
};

enum class NoiseShape {
  Triangular,  // peak amplitude `noise`
  Gaussian,    // standard deviation `noise`
};

// The troubles field pictures have, each off (0) unless set; levels in grey levels.
struct Trouble {
  // A second fibre of the same level running parallel, `neighbourGap` px from the fibre's
  // edge to its own, above (side -1) or below (side +1).
  double neighbourWidth = 0.0;
  double neighbourGap = 0.0;
  int neighbourSide = 1;
  // A thin rim just inside each edge and a halo just outside it: a bump of `...Level` (signed)
  // `...Width` px wide, peaking half its width from the edge.
  double rimWidth = 0.0, rimLevel = 0.0;
  double haloWidth = 0.0, haloLevel = 0.0;
  // The fibre's axis bends by `bendPx` (along the normal) at the picture's left and right ends.
  double bendPx = 0.0;
  // Inside the fibre: streaks along it (a sine across it of `streakPeriod` px), crosswise
  // scales (a sawtooth along it of `scalePeriod` px) and blotches (smooth random spots).
  double streakLevel = 0.0, streakPeriod = 10.0;
  double scaleLevel = 0.0, scalePeriod = 20.0;
  double blotchLevel = 0.0;
  // The light: a linear ramp of +-rampShare/2 of the level along `rampAngleDegrees`, and a
  // vignette that darkens the corners by `vignetteShare`.
  double rampShare = 0.0, rampAngleDegrees = 0.0, vignetteShare = 0.0;
  // Dark specks of radius 2..6 px (some on the middle column) and short dark scratches.
  int specks = 0, scratches = 0;
  // A fibre crossing this one at `crossingAngleDegrees` to it, `crossingWidth` px wide,
  // through the point `crossingAlong` px along the axis from (axisX, axisY).
  double crossingWidth = 0.0, crossingAngleDegrees = 60.0, crossingAlong = 0.0;
  // A Gaussian blur of the whole picture (sigma in px), then JPEG's 8 x 8 block quantisation
  // of the green channel at `jpegQuality` (1..100; 0 none).
  double pictureBlur = 0.0;
  int jpegQuality = 0;
  // Red and blue at these levels above green's (the fibre's pattern in them too): a colour
  // picture whose green is not the strongest channel.
  int colourLift = 0;
  // A fibre of two layers: a core `coreWidth` px wide at the fibre's level inside a sheath at
  // `sheathShare` of the contrast; the fibre's width is the sheath's.
  double coreWidth = 0.0, sheathShare = 1.0;
  // A medulla along the axis, `medullaWidth` px wide, `medullaLevel` (signed) off the fibre's
  // level; broken into pieces `medullaBreakPx` long with gaps as long (0: continuous).
  double medullaWidth = 0.0, medullaLevel = 0.0, medullaBreakPx = 0.0;
  // An electron microscope's charging: a bright band inside each edge, `chargingLevel` above the
  // level there and fading inward over `chargingDepth` px (exponentially, or as a bump of that
  // width with `chargingBump`), and each scanned row offset by noise of `scanLineNoise` sigma.
  double chargingLevel = 0.0, chargingDepth = 3.0;
  bool chargingBump = false;
  double scanLineNoise = 0.0;
  // A round glass fibre acting as a lens: its borders darker by `lensBorder` within about
  // `lensBorderPx` of the edges, rising as (1 - (across / half)^2)^-lensPower, and a bright line
  // along its axis `lensLine` above the level, `lensLineWidth` px wide.
  double lensBorder = 0.0, lensBorderPx = 3.0, lensPower = 1.5, lensLine = 0.0, lensLineWidth = 4.0;
  // Motion during the exposure: each pixel the mean of the scene along `motionPx` px at
  // `motionAngleDegrees` to the fibre (0 along, 90 across).
  double motionPx = 0.0, motionAngleDegrees = 0.0;
  // Shot noise: the noise's variance grows by `shotGain` times the level.
  double shotGain = 0.0;
  // Defocus: the fibre's edges seen through a disc of radius `defocusPx` (its line spread a
  // half ellipse), with ringing of `defocusRinging` of the contrast that overshoots inside and
  // outside each edge and dies away over the disc's radius.
  double defocusPx = 0.0, defocusRinging = 0.0;
  // A whole-picture point spread instead of pictureBlur's Gaussian: a disc of radius
  // `kernelDiscPx` whose outer 15 % of the radius weighs `kernelRim` more per area (a bright
  // rim) and a band out to 1.25 radii that weighs `kernelDip` less than nothing (ringing), or a
  // line `kernelLinePx` long at `kernelLineAngleDegrees` to the fibre; sampled on a 4 x 4 grid
  // per pixel and normalised.
  double kernelDiscPx = 0.0, kernelRim = 0.0, kernelDip = 0.0;
  double kernelLinePx = 0.0, kernelLineAngleDegrees = 0.0;
};

// A synthetic picture of a fibre: a straight band in the green channel over a plain
// background, with blurred edges and noise, and unrelated patterns in red and blue.
// Deterministic: the same description gives the same bytes on every machine.
struct FibreLayout {
  int width = 640;
  int height = 480;
  // The band's direction in picture coordinates (y grows downward): slope tan(angle).
  double angleDegrees = 0.0;
  // Perpendicular distance between the two edges, each taken where the green level is
  // halfway between background and fibre.
  double fibreWidth = 100.0;
  // A point on the band's axis, in pixels from the top left pixel's centre.
  double axisX = 320.0;
  double axisY = 240.0;
  // Distance across which an edge rises from background to fibre (a smoothstep); 0 for a
  // sharp edge.
  double edgeBlur = 4.0;
  int backgroundGreen = 40;
  int fibreGreen = 200;
  // The green noise's size, as its shape takes it.
  double noise = 6.0;
  std::uint64_t seed = 1;
  NoiseShape noiseShape = NoiseShape::Triangular;
  // Field troubles; none by default. The true width stays `fibreWidth`: rims, halos and
  // texture are added after the edges are drawn.
  Trouble trouble{};
};

// The picture in the picture buffer's layout (pipeline/chain/picture.hpp).
std::vector<std::uint8_t> drawFibre(const FibreLayout& layout);

// A separable Gaussian blur of sigma px of levels W x H, row by row (top row first), the
// picture's edge pixels repeated beyond it.
void blur(std::vector<double>& levels, int W, int H, double sigma);

// JPEG's loss on one channel (0 blue, 1 green, 2 red) of a picture buffer: each 8 x 8 block's
// DCT quantised with the standard luminance table scaled for `quality` (1..100), then
// transformed back.
void jpegBlocks(std::vector<std::uint8_t>& bgr, int W, int H, int channel, int quality);

}  // namespace merovac::samples
