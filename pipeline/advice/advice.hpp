#pragma once

#include <memory>
#include <optional>
#include <string>

#include "quality/verdict.hpp"

namespace merovac {

// A setting that measures a suspect or refused picture well.
struct Advice {
  double lpf1 = 0.0;
  std::optional<int> prah;  // when the threshold had to change too
  float widthPx = 0.0f;
  // The advised run's own verdict and width_uncertainty_px.
  Verdict verdict = Verdict::Ok;
  double uncertaintyPx = 0.0;
};
// The fibre's outer width as a run measured it (outer_width_px), for the advice to agree with;
// none without one, and none where the run's own edge measurement cannot be trusted (its edges
// not found, its lines on more than one fibre). Edges too uncertain to confirm the run's width
// still show where the fibre's outermost steps lie.
std::optional<double> ownOuterWidth(const Measurement& own);

// An advised width whose own uncertainty reaches this could be 2 px off, wrong, and still agree
// with the outer width; the advice sentence gives the width without it.
inline constexpr double MaxAdviceUncertaintyPx = 2.0;

// Whether a run under another setting may be offered as advice: its width ok, with an
// uncertainty below MaxAdviceUncertaintyPx, and within it of the fibre's outer width, as the
// user's own run measured it (`ownOuterWidthPx`) or, without that, as the advised run did. A
// width that agrees with the outer one is never swapped for one that does not.
bool adviceAcceptable(const Measurement& advised, std::optional<double> ownOuterWidthPx);

// "lpf1=4" or "lpf1=4;prah=30", for tables.
std::string adviceText(const Advice& advice);

class HeadlessFrontEnd;
class Pipeline;
class PictureReader;

// The settings advice tries, in this order: each threshold (the user's first, then those the
// accuracy study lists) with LPF1 2, 4 and 8, the second low-pass filter as the user set it.
inline constexpr double AdviceLpf1[] = {2.0, 4.0, 8.0};
inline constexpr int AdviceThresholds[] = {120};

// Finds advice for a suspect or refused picture by running the chain again on pipelines of
// its own, so that the caller's planes, records, marks and log stay as they are. Made once
// and kept: its planes are allocated with the first picture that needs them.
class AdviceFinder {
 public:
  AdviceFinder();
  ~AdviceFinder();
  AdviceFinder(const AdviceFinder&) = delete;
  AdviceFinder& operator=(const AdviceFinder&) = delete;

  // The first setting, other than the one given, under which the chain measures the picture
  // `fileName` of `folder` with a width adviceAcceptable against `ownOuterWidthPx` (the
  // user's own run's ownOuterWidth); none when no setting does. An Error of the file (gone,
  // unreadable) ends the search with none.
  std::optional<Advice> find(const std::string& folder, const std::string& fileName, double lpf1,
                             double lpf2, int prah, std::optional<double> ownOuterWidthPx);
  // The pictures are read through `reader` (Picture::useReader), BMP only without one.
  void useReader(PictureReader* reader) { reader_ = reader; }

 private:
  std::unique_ptr<HeadlessFrontEnd> ui_;
  std::unique_ptr<Pipeline> pipeline_;
  PictureReader* reader_ = nullptr;
};

}  // namespace merovac
