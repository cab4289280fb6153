/*
 * Measures one picture at a time and gathers the outcome in a FileReport. The measure overloads
 * name a file, or hold decoded pixels, in the rig's one reader, and measureRead then drives the
 * chain through the front end as if the user had picked that single file. measureFibres bypasses
 * the chain and surveys the fibres of a picture it loads itself. Reader, pipeline and fibre
 * picture keep their state after a call, and the view writers and binAdvice work from it, so they
 * belong right after the measurement they describe.
 */
#include "cli/file_measurer.hpp"

#include <filesystem>

#include "chain/headless_front_end.hpp"
#include "chain/stage_display.hpp"
#include "picture_files/png_writer.hpp"
#include "picture_files/picture_file.hpp"
#include "platform/error.hpp"
#include "platform/utf8_path.hpp"
#include "cli/run_plan.hpp"
#include "fibres/grey_plane.hpp"
#include "settings/number_text.hpp"
#include "report/caption_strip.hpp"
#include "report/fibre_overlay.hpp"
#include "report/thumbnail.hpp"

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
  // The order of these members matters: the pipeline is built on the front end and reads through
  // the reader, so both must be constructed before it and destroyed after it.
  FrontEnd ui;
  PictureFileReader reader;
  Pipeline pipeline;

  // Only pictures the chain can take are decoded: larger ones are refused from their header.
  // No one sees the view picture: what is saved is drawn on its own.
  Rig(const std::string& decimalSeparator, int bin, int bits) : reader(bin, bits), pipeline(ui, decimalSeparator) {
    ui.pictureShown = false;
    ui.attach(pipeline);
    pipeline.picture().limitDecodedSide(PlaneSize - 1);
    pipeline.picture().useReader(&reader);
  }
};

FileMeasurer::FileMeasurer(const Parameters& parameters, const std::string& decimalSeparator,
                           LogMode log, bool thumbnails, PictureIntake intake)
    : rig_(std::make_unique<Rig>(decimalSeparator, intake.bin, intake.bits)),
      log_(log),
      thumbnails_(thumbnails),
      scale_(intake.scale),
      scaleY_(intake.scaleY),
      settingsScale_(intake.settingsScale) {
  // The settings live in the front end; measureRead takes them from there again when it asks for
  // advice.
  rig_->ui.lpf1 = parameters.lpf1;
  rig_->ui.lpf2 = parameters.lpf2;
  rig_->ui.prah = parameters.prah;
  // The advice and the fibre picture share the chain's reader, so the named file, a held picture
  // and the bin factor hold for them too.
  results_.useReader(&rig_->reader);
  decimalSeparator_ = decimalSeparator;
  fibrePicture_.useReader(&rig_->reader);
  fibrePicture_.limitDecodedSide(PlaneSize - 1);
}

// Defined here because the unique_ptr can destroy a Rig only where that type is complete.
FileMeasurer::~FileMeasurer() = default;

std::vector<std::string> FileMeasurer::runBatch(std::optional<std::string>& error) {
  Rig::FrontEnd& ui = rig_->ui;
  // The front end outlives the file, so the message of an earlier file would otherwise be reported
  // again for this one.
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
    // The message goes both into the log lines and into `error`, since measureRead builds the
    // report's status from the latter.
    rig_->ui.appendLog(e.what());
    error = e.what();
  }
  return std::move(rig_->ui.lines);
}

FileReport FileMeasurer::measure(const std::string& path) { return measure(path, pagedFile(path)); }

FileReport FileMeasurer::measure(const std::string& path, const PagedFile& paged) {
  rig_->reader.nameFile(path, paged);
  return measureRead(path);
}

FileReport FileMeasurer::measure(const std::string& name, DecodedPicture picture,
                                 std::optional<Polarity> allFibres) {
  PictureFileReader& reader = rig_->reader;
  reader.holdPicture(name, std::move(picture));
  // Once measured, the name is a file's name again, and the pixels are given back.
  struct Drop {
    PictureFileReader& reader;
    ~Drop() { reader.dropHeldPicture(); }
  } drop{reader};
  return allFibres ? measureFibres(name, pagedFile(name), *allFibres) : measureRead(name);
}

std::int64_t FileMeasurer::largestDecodedSide() const {
  return rig_->reader.decodedSide(PlaneSize - 1);
}

FileReport FileMeasurer::measureRead(const std::string& path) {
  const std::filesystem::path file = pathFromUtf8(path);
  // The chain knows a folder and names selected in it, so the path is split; one selected name
  // makes a batch run cover just this file.
  rig_->ui.folder = utf8FromPath(file.parent_path());
  rig_->ui.setSelectedFiles({utf8FromPath(file.filename())});

  std::optional<std::string> error;
  std::vector<std::string> lines = log_ == LogMode::Batch ? runBatch(error) : runSteps(error);
  FileReport report = reportOfFile(path, rig_->pipeline, error, thumbnails_);
  report.lines = std::move(lines);
  report.bin = rig_->reader.bin();
  // After an Error the reader's facts may not describe this picture, so the orientation is left
  // out and takeScale is told not to use them.
  if (!error) report.exifOrientation = rig_->reader.lastFacts().exifOrientation;
  takeScale(report, !error);
  results_.advise(report, {rig_->ui.lpf1, rig_->ui.lpf2, rig_->ui.prah});
  return report;
}

// The order of precedence is the option, then the scale the file states, then the one from the
// settings. The option holds even for a picture that could not be read, the other two do not.
// Without a separate vertical value the horizontal one serves for both, so 0.5 alone means 0.5 by
// 0.5. A refused stated scale is warned about only when no option overrides it.
void FileMeasurer::takeScale(FileReport& report, bool read) const {
  const StatedScale& stated = rig_->reader.lastFacts().scale;
  if (scale_)
    report.scale = pixelScale(*scale_, scaleY_.value_or(*scale_), ScaleSource::Option);
  else if (read && stated.scale)
    report.scale = stated.scale;
  else if (read && settingsScale_)
    report.scale = PixelScale{*settingsScale_, ScaleSource::Settings};
  if (!scale_ && read && !stated.refused.empty())
    report.warnings.push_back(stated.refused + " gives no usable scale (above 0, at most 1000000 µm/px): not taken");
}

FileReport FileMeasurer::measureFibres(const std::string& path, const PagedFile& paged, Polarity polarity) {
  rig_->reader.nameFile(path, paged);
  FileReport report;
  report.path = path;
  report.bin = rig_->reader.bin();
  report.lines = {outputName(paged, "")};
  // Fills in the shared report, whose first line already names the file, and returns a copy; the
  // reasons thus stand both as the report's reasons and as log lines.
  const auto failed = [&](FileStatus status, std::vector<std::string> reasons) {
    report.status = status;
    report.reasons = std::move(reasons);
    report.lines.insert(report.lines.end(), report.reasons.begin(), report.reasons.end());
    return report;
  };
  PictureSize size;
  try {
    size = fibrePicture_.loadFromFile(path);
  } catch (const Error& e) {
    return failed(FileStatus::Failed, {e.what()});
  }
  std::vector<std::string> refusals;
  // All refusals are collected before returning, so a picture with several faults names each of
  // them at once.
  for (const Refusal refusal : pictureSizeRefusals(size.width, size.height)) refusals.push_back(refusalLine(refusal));
  if (!refusals.empty()) return failed(FileStatus::Refused, refusals);
  report.exifOrientation = rig_->reader.lastFacts().exifOrientation;
  takeScale(report, true);
  report.fibres = measureAllFibres(
      greenOfPicture(fibrePicture_.width(), fibrePicture_.height(), fibrePicture_.buffer()), polarity);
  report.status = FileStatus::Measured;
  const FibreSurvey& survey = *report.fibres;
  if (thumbnails_) report.thumbnailPng = fibreThumbnailPng(fibrePicture_, survey);
  std::string line = "vlaken: " + std::to_string(survey.segments.size()) + " (ok: " +
                     std::to_string(survey.okSegments()) + ")";
  // Without a width to average the line ends after the counts; otherwise it reads like "vlaken: 12
  // (ok: 9), prumer vlakna: 3.46", with the run's decimal separator.
  const FibreWidthStatistics widths = fibreWidthStatistics(survey.segments, false);
  if (widths.count > 0) line += ", prumer vlakna: " + formatFixed(widths.mean, 2, NumberSeparators{decimalSeparator_, ""});
  report.lines.push_back(line);
  return report;
}

// Draws on the picture that the last measureFibres call left loaded, so `survey` must come from
// that same call.
void FileMeasurer::writeFibreView(const std::string& pngPath, const FibreSurvey& survey) const {
  const Picture view = fibreOverlay(fibrePicture_, survey);
  writePng24File(pngPath, view.width(), view.height(), view.buffer());
}

std::string FileMeasurer::binAdvice() const {
  const PictureSize size = rig_->reader.lastFacts().fileSize;
  const int bin = rig_->reader.bin();
  // Whole-number division, as a side after binning: 3200 x 2400 with k = 2 is tested as 1600 x
  // 1200. Both sides must stay at 100 or more and below PlaneSize, so a long narrow picture may
  // fit no factor: 5000 x 150 falls to 75 at k = 2.
  const auto fits = [&](int k) {
    return size.width / k >= 100 && size.height / k >= 100 && size.width / k < PlaneSize &&
           size.height / k < PlaneSize;
  };
  // The last condition leaves out a picture whose longer side is already within the limit: it is
  // too small, and a larger bin would only shrink it further.
  if (!rig_->pipeline.state().StepFailed || size.width == 0 || fits(bin) ||
      std::max(size.width, size.height) / bin < PlaneSize)
    return {};
  const std::string frame = std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels: ";
  // Counting upwards makes the first fit the smallest factor, which keeps the most detail.
  for (int k = bin + 1; k <= maxBin; ++k)
    if (fits(k)) return frame + "--bin " + std::to_string(k) + " would fit it";
  return frame + "no --bin up to " + std::to_string(maxBin) + " fits it";
}

void FileMeasurer::writeResultView(const std::string& pngPath) const {
  const Measurement& measurement = rig_->pipeline.lastMeasurement();
  Picture view;
  view.useReader(&rig_->reader);
  // The view is drawn afresh from the pipeline's state, because the front end has its own picture
  // switched off. The state is that of the last chain run, so this must come before the next file
  // is measured.
  renderStage(rig_->pipeline.state(), StageMNC, view);
  if (verdictOf(measurement) == Verdict::Ok) {
    writePng24File(pngPath, view.width(), view.height(), view.buffer());
    return;
  }
  const Picture captioned = withCaptionStrip(view, suspectCaption(measurement));
  writePng24File(pngPath, captioned.width(), captioned.height(), captioned.buffer());
}

}  // namespace merovac::cli
