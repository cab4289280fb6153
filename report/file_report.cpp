#include "report/file_report.hpp"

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

std::optional<double> chainPixelScale(const FileReport& report) {
  if (!report.scale) return std::nullopt;
  return double(report.bin) * report.scale->micrometresPerPixel;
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
  const FileIdentity output = fileIdentity(path);
  for (const FileReport& report : reports)
    if (fileIdentity(report.path) == output) throw Error("\"" + path + "\" is one of the measured pictures");
}

}  // namespace merovac
