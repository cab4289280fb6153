#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/accuracy_study.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac::study {

// A second drawing of field pictures, from another idea of what light micrographs of fibres
// suffer from, to test on data the quality verdict was never tuned on.
//
// The fibre's body is a band of known half width whose edges rise across 1 px (a pixel's
// area over a sharp edge); its true edges are where that rise is halfway. Rims, fringes,
// texture, neighbours and dust come on top, then the light, the optics' point spread over the
// whole picture, the sensor's noise and the camera's processing.
//
// Levels given as shares are shares of the fibre's contrast in green (fibre minus
// background), signed: a positive share goes toward the fibre's level. Lengths in px. A zero
// share, count or size means none of that trouble.
struct FieldScene {
  enum class Psf {
    Gaussian,  // `size` is the sigma
    Disc,      // defocus: a uniform disc of radius `size`
    Ring,      // defocus with aberration: the annulus between 0.6 * `size` and `size`
    // defocus with ringing: a disc of radius `size` whose outer fifth weighs 1 + 3 * `ringing`
    // per area and, beyond it out to 1.35 * `size`, a band of weight -`ringing`
    RingingDisc,
  };
  struct Optics {
    Psf psf = Psf::Gaussian;
    double size = 0.8;
    double ringing = 0.0;
  };
  // Motion of the stage during the exposure: the picture smeared over `lengthPx` at
  // `angleDegrees` to the fibre, the stage slowing down from its start by `slowing` (0: even
  // speed; 1: the end weighs nothing).
  struct Motion {
    double lengthPx = 0.0, angleDegrees = 0.0, slowing = 0.0;
  };
  // Noise of standard deviation sqrt(readNoise^2 + shotGain * level) in every channel, and
  // fixed offsets per row and per column (standard deviations in grey levels).
  struct Sensor {
    double readNoise = 2.0;
    double shotGain = 0.0;
    double rowPattern = 0.0, columnPattern = 0.0;
    bool bayer = false;  // an RGGB mosaic, bilinearly demosaiced
    // Low light: green counts photons, each worth `photonGain` grey levels (0: a continuous
    // level), their count Poisson-like around the level's mean.
    double photonGain = 0.0;
    // A scanning microscope's rows each shifted sideways by noise of this sigma (px).
    double lineJitter = 0.0;
  };
  // Red and blue follow green's picture at their own levels.
  struct Channels {
    int redBackground = 0, redFibre = 0;
    int blueBackground = 0, blueFibre = 0;
  };
  // A line just inside each edge, peaking `depth` px in with a tail inward; the lower edge's
  // at `lowerShare` of the upper's; present along `coverage` of the fibre's length. A lens
  // line: a bright (or dark) line along the axis, as a glass fibre focuses the light.
  struct Rim {
    double level = 0.0, depth = 2.0, lowerShare = 1.0, coverage = 1.0;
    double lensLevel = 0.0, lensWidth = 0.0;
  };
  // A fibre of two layers: a core `coreShare` of the width, `coreOffsetPx` off the axis, inside
  // a sheath absorbing or scattering `sheathLevel` of the fibre's contrast, which varies along
  // the fibre by +-`sheathRipple` of itself over `ripplePx`.
  struct Layers {
    double coreShare = 0.0, coreOffsetPx = 0.0, sheathLevel = 1.0, sheathRipple = 0.0,
           ripplePx = 300.0;
  };
  // A glass cylinder seen slightly out of focus: the intensity follows the curvature of its
  // thickness, (1 - (r / half)^2)^-1.5 inside (capped at `cap`, scaled so the cap is `level`),
  // and a line of the opposite sign 1.5 px wide just outside each edge.
  struct Lens {
    double level = 0.0, cap = 10.0;
  };
  // An electron microscope's edge effect: more secondary electrons escape where the surface
  // slopes, 1 / cos of its slope - 1 on a round fibre, capped at `cap` and scaled so the cap
  // is `level` of the contrast, always brighter.
  struct Charging {
    double level = 0.0, cap = 4.0;
  };
  // Outside each edge: ringing fringes (a sine of `period` px damped over `decay` px) or,
  // with `glow`, a long scattered-light tail of scale `decay`.
  struct Halo {
    double level = 0.0, period = 8.0, decay = 4.0, lowerShare = 1.0;
    bool glow = false;
  };
  // Uneven light over the whole picture: a cos^4-like vignette darkening the corners by
  // `vignette`, a ramp of +-rampShare/2 along `rampAngleDegrees`, a hot spot brightening its
  // centre (shares of the picture's sides) by `hotSpotShare`, with radius a share of the
  // diagonal.
  struct Light {
    double vignette = 0.0;
    double rampShare = 0.0, rampAngleDegrees = 0.0;
    double hotSpotShare = 0.0, hotSpotX = 0.5, hotSpotY = 0.5, hotSpotRadius = 0.3;
  };
  // Out-of-focus shadows of dust on the optics, stray hairs, sharp specks, and specks placed
  // on the middle column across the fibre.
  struct Dust {
    int blobs = 0, hairs = 0, specks = 0, specksOnColumn = 0;
  };
  // A second fibre `gap` px from the fibre's edge to its own on `side` (-1 above, +1 below),
  // at `level` of the fibre's contrast, turned by `skewDegrees` from parallel.
  struct Neighbour {
    double width = 0.0, gap = 0.0, level = 1.0, skewDegrees = 0.0;
    int side = 1;
  };
  // A fibre crossing at `angleDegrees` to this one, through the point `along` px along the
  // axis from the middle column.
  struct Crossing {
    double width = 0.0, angleDegrees = 60.0, along = 0.0, level = 1.0;
  };
  // The axis bows by `bowPx` at the picture's ends about a vertex `bowVertex` px along it, and
  // waves with `waveAmplitude` and `waveLength`; it still passes through the axis point.
  struct Bend {
    double bowPx = 0.0, bowVertex = 0.0;
    double waveAmplitude = 0.0, waveLength = 400.0, wavePhase = 0.0;
  };
  // Inside the fibre: fibrils along it (twisted by `fibrilTwistDegrees`), cuticle scales
  // across it (`scaleSpacing` px apart, their free edges standing `scaleToothPx` beyond the
  // outline), pigment granules (per px^2 of fibre) and a broken medulla along the axis
  // (`medullaShare` of the width).
  struct Texture {
    double fibrilLevel = 0.0, fibrilTwistDegrees = 0.0;
    double scaleLevel = 0.0, scaleSpacing = 12.0, scaleToothPx = 0.0;
    double granuleDensity = 0.0, granuleLevel = 0.0;
    double medullaShare = 0.0, medullaLevel = 0.0;
    bool medullaBroken = true;
  };
  // The camera: unsharp masking, then 8 x 8 block cosine coding (YCbCr, chroma halved each
  // way) at `jpegQuality` 1..100 (0: none).
  struct Camera {
    double sharpen = 0.0;
    int jpegQuality = 0;
  };

  Optics optics;
  Motion motion;
  Sensor sensor;
  Layers layers;
  Lens lens;
  Charging charging;
  Channels channels;
  Rim rim;
  Halo halo;
  Light light;
  Dust dust;
  Neighbour neighbour;
  Crossing crossing;
  Bend bend;
  Texture texture;
  Camera camera;
};

struct IndependentPicture {
  Category category = Category::Plain;
  // For tables, and what the drawing takes its size, geometry, green levels and seed from:
  // fibreWidth is the true width, (axisX, axisY) a point of the axis on the middle column
  // (axisX = width / 2), edgeBlur the point spread's sigma (per axis), noise the noise's
  // standard deviation halfway between background and fibre. Its trouble stays unset.
  samples::FibreLayout summary;
  FieldScene scene;
};

// `perCategory` pictures of each category in enum order; the same for the same seed, and a
// picture's content depends only on the seed, its category and its index within it.
std::vector<IndependentPicture> chooseIndependentPictures(std::uint64_t seed, int perCategory);

// The picture in the picture buffer's layout (pipeline/chain/picture.hpp).
std::vector<std::uint8_t> drawIndependentPicture(const IndependentPicture& picture);

// How this drawing makes each kind: one Markdown paragraph.
std::string independentDrawingDescription();

}  // namespace merovac::study
