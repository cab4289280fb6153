#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chain/fit_line.hpp"
#include "chain/front_end.hpp"
#include "chain/picture.hpp"
#include "chain/refusal.hpp"
#include "chain/stage_state.hpp"
#include "measurement/measurement.hpp"

namespace merovac {

// The parameters of a run: the two low-pass filters and the threshold.
struct Parameters {
  double lpf1 = 1.0;
  double lpf2 = 1.0;
  int prah = 42;
  bool operator==(const Parameters&) const = default;
};

// One instance of the analysis: the shared state, the view picture and the five steps,
// the batch run and the stage display, talking to the program around it through a
// FrontEnd. The window owns exactly one; the command line may run several side by side.
// Errors (the loader's, the arithmetic faults) leave the step as Error exceptions.
class Pipeline {
 public:
  // decimalSeparator: the locale's, used for the numbers of the log.
  Pipeline(FrontEnd& frontEnd, std::string decimalSeparator = ".");
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  PipelineState& state() { return state_; }
  const PipelineState& state() const { return state_; }
  Picture& picture() { return picture_; }
  const Picture& picture() const { return picture_; }
  const Measurement& lastMeasurement() const { return measurement_; }
  // The parameters of the last steps: each step's own as it read it, and for the steps after
  // the first filter that have not run since, the front end's values when that filter ran.
  const Parameters& parametersUsed() const { return parametersUsed_; }
  // Why the last intake or fit refused its picture, in the order logged; empty unless
  // StepFailed was set by a refusal.
  const std::vector<Refusal>& refusals() const { return refusals_; }

  // Start-up: all texts empty, both flags False.
  void reset() { state_.reset(); }

  // The five steps, in chain order.
  void lowPassFilter1();
  void gradient();
  void lowPassFilter2();
  void thresholdAndIdentify();
  void edgeLinesAndWidth();
  // The five steps one after the other, as a batch run takes each file; a refused first step
  // (a picture of the wrong size) ends them.
  void runChain();

  // Runs the chain over every selected entry of the file list.
  void batch();

  // Renders the stage the selector shows into the picture (the selector's click).
  void displayStage();

  // The full path of an entry of the file list's folder.
  std::string pathInDirectory(const std::string& name) const;

 private:
  // The chaining rule: false (after logging it) when stage - 1 has no result; otherwise
  // takes over its path and size, sizes the picture and zeroes `plane` but for the window
  // x in 4..W-margin, y in 4..H-margin, which the step then writes in full (with a margin
  // above 5, the cells up to W-5 and H-5 as well).
  bool takeOverPredecessor(int stage, TStagePlane* plane, int margin = 5);
  // Selects a stage so that it is rendered even when already selected; `drawn` when the step
  // has drawn it into the picture already, in the pass that wrote its plane.
  void selectStage(int stage, bool drawn = false);
  void log(const std::string& text) { frontEnd_.appendLog(text); }
  std::string formatFloat(float value) const;

  FrontEnd& frontEnd_;
  std::string decimalSeparator_;
  PipelineState state_;
  Picture picture_;
  Measurement measurement_;
  Parameters parametersUsed_;
  std::vector<Refusal> refusals_;
  // The stage the picture shows already while selectStage selects it; -1 otherwise.
  int drawnStage_ = -1;
  // Working plane of the first filter: the picture's green bytes, column by column.
  Plane<std::uint8_t> green_;
  // Which filling of green_ each stage's result comes from, so that the edge measurement
  // reads the picture its lines were fitted on.
  std::uint64_t greenFilling_ = 0;
  std::array<std::uint64_t, StageCount> stageGreenFilling_{};
  // The edge-lines step's point lists, both bands collected in one pass; they keep their
  // capacity between runs and grow only with a larger band.
  BandPoints upperPoints_;
  BandPoints lowerPoints_;
  // The rows of each column where the threshold step's fills of its plane put each band's
  // code, for the bands' pass; they describe Data_Prah while its anywhereWrites() is
  // codedRowsWrites_.
  BandRows codedRows_;
  std::optional<std::uint64_t> codedRowsWrites_;
  TStageSize codedRowsSize_;
  // The cells the last result marked in Data_Marks, the only ones that are not 0 while its
  // anywhereWrites() is markedCellsWrites_: zeroing the marks clears just those.
  std::vector<std::size_t> markedCells_;
  std::optional<std::uint64_t> markedCellsWrites_;
};

}  // namespace merovac
