#include "cli/file_measurer.hpp"

#include <filesystem>

#include "chain/headless_front_end.hpp"
#include "chain/stage_display.hpp"
#include "formats/png_writer.hpp"
#include "picture_formats/picture_file.hpp"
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
  PictureFileReader reader;
  Pipeline pipeline;

  // Only pictures the chain can take are decoded: larger ones are refused from their header.
  // No one sees the view picture: what is saved is drawn on its own.
  Rig(const std::string& decimalSeparator, int bin) : reader(bin), pipeline(ui, decimalSeparator) {
    ui.pictureShown = false;
    ui.attach(pipeline);
    pipeline.picture().limitDecodedSide(PlaneSize - 1);
    pipeline.picture().useReader(&reader);
  }
};

FileMeasurer::FileMeasurer(const Parameters& parameters, const std::string& decimalSeparator,
                           LogMode log, bool thumbnails, PictureIntake intake)
    : rig_(std::make_unique<Rig>(decimalSeparator, intake.bin)),
      log_(log),
      thumbnails_(thumbnails),
      scale_(intake.scale) {
  rig_->ui.lpf1 = parameters.lpf1;
  rig_->ui.lpf2 = parameters.lpf2;
  rig_->ui.prah = parameters.prah;
  advice_.useReader(&rig_->reader);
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
  report.bin = rig_->reader.bin();
  if (scale_)
    report.scale = PixelScale{*scale_, ScaleSource::Option};
  else if (!error)
    report.scale = rig_->reader.lastFacts().scale;
  const bool suspect = report.status == FileStatus::Measured && verdictOf(report.measurement) != Verdict::Ok;
  if (suspect || report.status == FileStatus::Refused)
    report.advice = advice_.find(rig_->ui.folder, utf8FromPath(file.filename()), rig_->ui.lpf1,
                                 rig_->ui.lpf2, rig_->ui.prah, ownOuterWidth(report.measurement));
  return report;
}

std::string FileMeasurer::binAdvice() const {
  const BmpSize size = rig_->reader.lastFacts().fileSize;
  const int bin = rig_->reader.bin();
  const auto fits = [&](int k) {
    return size.width / k >= 100 && size.height / k >= 100 && size.width / k < PlaneSize &&
           size.height / k < PlaneSize;
  };
  if (!rig_->pipeline.state().StepFailed || size.width == 0 || fits(bin) ||
      std::max(size.width, size.height) / bin < PlaneSize)
    return {};
  const std::string frame = std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels: ";
  for (int k = bin + 1; k <= maxBin; ++k)
    if (fits(k)) return frame + "--bin " + std::to_string(k) + " would fit it";
  return frame + "no --bin up to " + std::to_string(maxBin) + " fits it";
}

void FileMeasurer::writeResultView(const std::string& pngPath) const {
  const Measurement& measurement = rig_->pipeline.lastMeasurement();
  Picture view;
  view.useReader(&rig_->reader);
  renderStage(rig_->pipeline.state(), StageMNC, view);
  if (verdictOf(measurement) == Verdict::Ok) {
    writePng24File(pngPath, view.width(), view.height(), view.buffer());
    return;
  }
  const Picture captioned = withCaptionStrip(view, suspectCaption(measurement));
  writePng24File(pngPath, captioned.width(), captioned.height(), captioned.buffer());
}

}  // namespace merovac::cli
