#include "file_measurer.hpp"

#include <filesystem>
#include <optional>

#include "error.hpp"
#include "headless_front_end.hpp"
#include "png_writer.hpp"
#include "platform/utf8_path.hpp"

namespace merovac::cli {

const char* statusName(FileStatus status) {
  switch (status) {
    case FileStatus::Measured:
      return "measured";
    case FileStatus::Refused:
      return "refused";
    case FileStatus::Failed:
      break;
  }
  return "failed";
}

// The headless front end, keeping the message of an Error that ends a batch run's file.
struct FileMeasurer::Rig {
  struct FrontEnd : HeadlessFrontEnd {
    std::optional<std::string> error;
    void batchError(int, const std::string& message) override { error = message; }
  };
  FrontEnd ui;
  Pipeline pipeline;

  explicit Rig(const std::string& decimalSeparator) : pipeline(ui, decimalSeparator) {
    ui.attach(pipeline);
  }
};

FileMeasurer::FileMeasurer(const Parameters& parameters, const std::string& decimalSeparator,
                           LogMode log)
    : rig_(std::make_unique<Rig>(decimalSeparator)), log_(log) {
  rig_->ui.lpf1 = parameters.lpf1;
  rig_->ui.lpf2 = parameters.lpf2;
  rig_->ui.prah = parameters.prah;
}

FileMeasurer::~FileMeasurer() = default;

std::vector<std::string> FileMeasurer::runBatch(FileReport& report) {
  Rig::FrontEnd& ui = rig_->ui;
  ui.error.reset();
  rig_->pipeline.batch();
  if (ui.error) {
    report.status = FileStatus::Failed;
    report.reasons = {*ui.error};
  }
  return std::move(ui.lines);
}

void FileMeasurer::runSteps(FileReport& report) {
  Pipeline& pipeline = rig_->pipeline;
  rig_->ui.lines.clear();
  try {
    pipeline.lowPassFilter1();
    if (pipeline.state().StepFailed) return;
    pipeline.gradient();
    pipeline.lowPassFilter2();
    pipeline.thresholdAndIdentify();
    pipeline.edgeLinesAndWidth();
  } catch (const Error& e) {
    rig_->ui.appendLog(e.what());
    report.status = FileStatus::Failed;
    report.reasons = {e.what()};
  }
}

FileReport FileMeasurer::measure(const std::string& path) {
  const std::filesystem::path file = pathFromUtf8(path);
  rig_->ui.folder = utf8FromPath(file.parent_path());
  rig_->ui.selectAll({utf8FromPath(file.filename())});

  FileReport report;
  report.path = path;
  report.status = FileStatus::Measured;
  if (log_ == LogMode::Batch) {
    report.lines = runBatch(report);
  } else {
    runSteps(report);
    report.lines = std::move(rig_->ui.lines);
  }
  if (report.status == FileStatus::Failed) return report;

  const Pipeline& pipeline = rig_->pipeline;
  if (!pipeline.state().StepFailed) {
    report.measurement = pipeline.lastMeasurement();
    return report;
  }
  report.status = FileStatus::Refused;
  // The reasons as the batch log words them: its block without the name line.
  std::vector<std::string> block = log_ == LogMode::Batch ? report.lines : runBatch(report);
  report.reasons.assign(block.begin() + 1, block.end());
  return report;
}

void FileMeasurer::writeResultView(const std::string& pngPath) const {
  const Picture& picture = rig_->pipeline.picture();
  writePng24File(pngPath, picture.width(), picture.height(), picture.buffer());
}

}  // namespace merovac::cli
