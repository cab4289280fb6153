/*
 * Looks for a setting under which a badly measured picture measures well, by running the whole
 * chain again on a private pipeline. The search goes through the thresholds, the user's first, and
 * through the LPF1 values for each, and ends at the first run that passes the acceptance test.
 * That test compares the new width with the outer width from the user's own run, or from the new
 * run when the user's has none.
 */
#include "advice/advice.hpp"

#include <cmath>
#include <new>

#include "chain/headless_front_end.hpp"
#include "chain/pipeline.hpp"
#include "settings/number_text.hpp"
#include "platform/error.hpp"

namespace merovac {

// Defined here because the header only declares HeadlessFrontEnd and Pipeline, and unique_ptr
// needs the complete types to destroy them.
AdviceFinder::AdviceFinder() = default;
AdviceFinder::~AdviceFinder() = default;

std::optional<double> ownOuterWidth(const Measurement& own) {
  if (!own.edges.measured) return std::nullopt;
  for (const SuspectReason reason : suspectReasons(own))
    if (reason == SuspectReason::EdgesNotFound || reason == SuspectReason::NotOnePlateau ||
        reason == SuspectReason::NeighbourTouching)
      return std::nullopt;
  return own.edges.outerWidthPx;
}

bool adviceAcceptable(const Measurement& advised, std::optional<double> ownOuterWidthPx) {
  // The verdict is tested first: the next line dereferences the uncertainty unchecked and relies
  // on an Ok run having one.
  if (verdictOf(advised) != Verdict::Ok) return false;
  const double uncertainty = uncertaintyOf(advised)->expandedPx;
  // Written as a negation so that a NaN is refused too.
  if (!(uncertainty < MaxAdviceUncertaintyPx)) return false;
  const std::optional<double> outer = ownOuterWidthPx ? ownOuterWidthPx : ownOuterWidth(advised);
  // With no outer width from either run, the width passes. Otherwise a width of 20 against an
  // outer 21.5 passes with an uncertainty of 1.6 and fails with 1.4.
  return !outer || std::abs(double(advised.width) - *outer) <= uncertainty;
}

std::optional<Advice> AdviceFinder::find(const std::string& folder, const std::string& fileName,
                                         double lpf1, double lpf2, int prah,
                                         std::optional<double> ownOuterWidthPx) {
  if (!pipeline_) {
    ui_ = std::make_unique<HeadlessFrontEnd>();
    pipeline_ = std::make_unique<Pipeline>(*ui_);
    ui_->attach(*pipeline_);
    ui_->pictureShown = false;  // nobody sees these runs: the threshold fills its plane
    pipeline_->picture().limitDecodedSide(PlaneSize - 1);
  }
  // Set on every call, since useReader may have changed the reader after the pipeline was built.
  pipeline_->picture().useReader(reader_);
  ui_->folder = folder;
  ui_->lpf2 = lpf2;
  // Each run as a batch run takes a file: its lines only, no stage shown.
  PipelineState& state = pipeline_->state();
  state.BatchMode = true;
  state.CurrentFile = pipeline_->pathInDirectory(fileName);
  // For a user setting of LPF1 4 and threshold 30 the runs are 30 with 2 and 8, then 120 with 2, 4
  // and 8. A user threshold of 120 is not tried twice.
  std::vector<int> thresholds{prah};
  for (int t : AdviceThresholds)
    if (t != prah) thresholds.push_back(t);
  for (const int threshold : thresholds) {
    for (const double filter : AdviceLpf1) {
      if (filter == lpf1 && threshold == prah) continue;
      ui_->lpf1 = filter;
      ui_->prah = threshold;
      ui_->lines.clear();
      try {
        pipeline_->runChain();
      } catch (const Error&) {
        return std::nullopt;  // the file will not do better under another setting
      } catch (const std::bad_alloc&) {
        return std::nullopt;
      }
      // A picture of a size the chain refuses stays refused under every setting.
      if (state.StepFailed && state.File_LPF1 != state.CurrentFile) return std::nullopt;
      // Any other failed step may be due to this setting, so the next one is tried and no
      // measurement is taken from this run.
      if (state.StepFailed) continue;
      const Measurement& m = pipeline_->lastMeasurement();
      if (!adviceAcceptable(m, ownOuterWidthPx)) continue;
      Advice advice{filter, std::nullopt, m.width, verdictOf(m), uncertaintyOf(m)->expandedPx};
      if (threshold != prah) advice.prah = threshold;
      return advice;
    }
  }
  return std::nullopt;
}

std::string adviceText(const Advice& advice) {
  // No decimals are needed, as the LPF1 values tried are whole numbers.
  std::string text = "lpf1=" + formatFixed(advice.lpf1, 0, NumberSeparators{".", ""});
  if (advice.prah) text += ";prah=" + std::to_string(*advice.prah);
  return text;
}

}  // namespace merovac
