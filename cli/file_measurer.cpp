#include "cli/file_measurer.hpp"

#include <filesystem>

#include "chain/headless_front_end.hpp"
#include "chain/stage_display.hpp"
#include "formats/png_writer.hpp"
#include "platform/error.hpp"
#include "platform/utf8_path.hpp"
#include "report/caption_strip.hpp"

namespace merovac::cli {

// The headless front end, keeping the message of an Error that ends a batch run's file.
// Each text is one line of the log: one that holds a file name is never split at a line
// break in the name (the command line escapes it when it prints the line).
struct FileMeasurer::Rig {
  struct FrontEnd : HeadlessFrontEnd {
    std::optional<std::string> error;
    void batchError(int, const std::string& message) override { error = message; }
    void appendLog(const std::string& text) override { lines.push_back(text); }
  };
  FrontEnd ui;
  Pipeline pipeline;

  // Only pictures the chain can take are decoded: larger ones are refused from their header.
  // No one sees the view picture: what is saved is drawn on its own.
  explicit Rig(const std::string& decimalSeparator) : pipeline(ui, decimalSeparator) {
    ui.pictureShown = false;
    ui.attach(pipeline);
    pipeline.picture().limitDecodedSide(PlaneSize - 1);
  }
};

FileMeasurer::FileMeasurer(const Parameters& parameters, const std::string& decimalSeparator,
                           LogMode log, bool thumbnails)
    : rig_(std::make_unique<Rig>(decimalSeparator)), log_(log), thumbnails_(thumbnails) {
  rig_->ui.lpf1 = parameters.lpf1;
  rig_->ui.lpf2 = parameters.lpf2;
  rig_->ui.prah = parameters.prah;
}

FileMeasurer::~FileMeasurer() = default;

std::vector<std::string> FileMeasurer::runBatch(std::optional<std::string>& error) {
  Rig::FrontEnd& ui = rig_->ui;
  ui.error.reset();
  rig_->pipeline.batch();
  error = ui.error;
  return std::move(ui.lines);
}

std::vector<std::string> FileMeasurer::runSteps(std::optional<std::string>& error) {
  Pipeline& pipeline = rig_->pipeline;
  rig_->ui.lines.clear();
  try {
    pipeline.runChain();
  } catch (const Error& e) {
    rig_->ui.appendLog(e.what());
    error = e.what();
  }
  return std::move(rig_->ui.lines);
}

FileReport FileMeasurer::measure(const std::string& path) {
  const std::filesystem::path file = pathFromUtf8(path);
  rig_->ui.folder = utf8FromPath(file.parent_path());
  rig_->ui.setSelectedFiles({utf8FromPath(file.filename())});

  std::optional<std::string> error;
  std::vector<std::string> lines = log_ == LogMode::Batch ? runBatch(error) : runSteps(error);
  // A refusal's reasons are worded as the batch log words them.
  const bool refused = !error && rig_->pipeline.state().StepFailed;
  FileReport report =
      refused && log_ == LogMode::Full
          ? reportOfFile(path, rig_->pipeline, runBatch(error), error, thumbnails_)
          : reportOfFile(path, rig_->pipeline, lines, error, thumbnails_);
  report.lines = std::move(lines);
  const bool suspect = report.status == FileStatus::Measured && verdictOf(report.measurement) != Verdict::Ok;
  if (suspect || report.status == FileStatus::Refused)
    report.advice = advice_.find(rig_->ui.folder, utf8FromPath(file.filename()), rig_->ui.lpf1,
                                 rig_->ui.lpf2, rig_->ui.prah);
  return report;
}

void FileMeasurer::writeResultView(const std::string& pngPath) const {
  const Measurement& measurement = rig_->pipeline.lastMeasurement();
  Picture view;
  renderStage(rig_->pipeline.state(), StageMNC, view);
  if (verdictOf(measurement) == Verdict::Ok) {
    writePng24File(pngPath, view.width(), view.height(), view.buffer());
    return;
  }
  const Picture captioned = withCaptionStrip(view, suspectCaption(measurement));
  writePng24File(pngPath, captioned.width(), captioned.height(), captioned.buffer());
}

}  // namespace merovac::cli
