#include "report/file_report.hpp"

#include <cmath>

#include "chain/stage_display.hpp"
#include "platform/error.hpp"
#include "platform/file_identity.hpp"
#include "report/thumbnail.hpp"

namespace merovac {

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

std::optional<ChainPixel> chainPixel(const FileReport& report) {
  if (!report.scale) return std::nullopt;
  return ChainPixel{double(report.bin) * report.scale->micrometresPerPixel,
                    double(report.bin) * report.scale->micrometresPerPixelY()};
}

namespace {

// The chain's width geometry on the lines y = a x + b in pixels, in coordinates scaled by
// `pixel`, in double.
std::optional<double> scaledWidth(const Measurement& m, ChainPixel pixel) {
  const double ratio = pixel.height / pixel.width;
  const double aU = double(m.upperSlope) * ratio, bU = double(m.upperOffset) * pixel.height;
  const double aL = double(m.lowerSlope) * ratio, bL = double(m.lowerOffset) * pixel.height;
  const double x0 = double(m.pictureWidth) * 0.5 * pixel.width;
  const double y0 = aU * x0 + bU;
  const double cU = std::sqrt(aU * aU + 1.0), cL = std::sqrt(aL * aL + 1.0);
  // (P, Q) is perpendicular to the mean of the lines' unit directions; from (x0, y0) along
  // it, t steps reach the lower line.
  const double P = (aL / cL + aU / cU) * -0.5;
  const double Q = (1.0 / cL + 1.0 / cU) * 0.5;
  const double t = (aL * x0 + bL - y0) / (Q - aL * P);
  const double width = std::abs(t) * std::sqrt(P * P + Q * Q);
  if (!std::isfinite(width)) return std::nullopt;
  return width;
}

}  // namespace

std::optional<double> widthMicrometres(const FileReport& report) {
  const std::optional<ChainPixel> pixel = chainPixel(report);
  if (!pixel || report.status != FileStatus::Measured || report.fibres) return std::nullopt;
  if (pixel->square()) return double(report.measurement.width) * pixel->width;
  return scaledWidth(report.measurement, *pixel);
}

std::optional<double> micrometresAcross(const FileReport& report) {
  const std::optional<ChainPixel> pixel = chainPixel(report);
  if (!pixel || report.status != FileStatus::Measured) return std::nullopt;
  if (pixel->square()) return pixel->width;
  const std::optional<double> micrometres = widthMicrometres(report);
  if (!micrometres || !(report.measurement.width > 0.0f)) return std::nullopt;
  return *micrometres / double(report.measurement.width);
}

bool verdictIsOk(const FileReport& report) {
  return report.fromTable ? report.fromTable->ok : verdictOf(report.measurement) == Verdict::Ok;
}

std::optional<double> widthUncertaintyPx(const FileReport& report) {
  if (report.fromTable) return report.fromTable->uncertaintyPx;
  const std::optional<WidthUncertainty> u = uncertaintyOf(report.measurement);
  return u ? std::optional(u->expandedPx) : std::nullopt;
}

std::string reasonsText(const FileReport& report) {
  std::string text;
  for (const std::string& reason : report.reasons) text += (text.empty() ? "" : "; ") + reason;
  return text;
}

FileReport reportOfFile(const std::string& path, const Pipeline& pipeline,
                        const std::optional<std::string>& error, bool withThumbnail) {
  FileReport report;
  report.path = path;
  report.parameters = pipeline.parametersUsed();
  if (error) {
    report.status = FileStatus::Failed;
    report.reasons = {*error};
    return report;
  }
  if (pipeline.state().StepFailed) {
    report.status = FileStatus::Refused;
    for (const Refusal refusal : pipeline.refusals()) report.reasons.push_back(refusalLine(refusal));
    return report;
  }
  report.status = FileStatus::Measured;
  report.measurement = pipeline.lastMeasurement();
  if (!withThumbnail) return report;
  // The result view as the stage display draws it, into a picture of its own so that the
  // view the steps left stays as it is. A file gone since its steps ran just has no thumbnail.
  try {
    Picture view;
    view.useReader(pipeline.picture().reader());
    renderStage(pipeline.state(), StageMNC, view);
    report.thumbnailPng = thumbnailPng(view, pipeline.state().Data_Marks);
  } catch (const Error&) {
  }
  return report;
}

void refuseAPictureAsOutput(const std::string& path, const std::vector<FileReport>& reports) {
  // Identities are compared, not spellings, so another name for the same file matches too.
  const FileIdentity output = fileIdentity(path);
  for (const FileReport& report : reports)
    if (fileIdentity(report.path) == output) throw Error("\"" + path + "\" is one of the measured pictures");
}

}  // namespace merovac
