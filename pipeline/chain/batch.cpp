// The batch run: the whole chain over every selected entry of the file list, one short log
// block per file.

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "chain/pipeline.hpp"
#include "picture_files/picture_formats.hpp"
#include "platform/error.hpp"

namespace merovac {
namespace {

std::string withoutLastCharacters(const std::string& text, int count) {
  std::size_t end = text.size();
  for (int dropped = 0; dropped < count; ++dropped) {
    if (end == 0) return {};
    --end;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  return text.substr(0, end);
}

// The entry's text without its last four characters (its dot and three-letter extension),
// or without a longer extension of the table of formats that it ends with in any letter
// case (.tiff, .jpeg); characters are UTF-8 code points. A page of a picture file, `name.tif#2`,
// keeps its page number after the name: `name#2`.
std::string withoutExtension(const std::string& text) {
  const std::size_t hash = text.rfind('#');
  if (hash != std::string::npos && hash + 1 < text.size() &&
      text.find_first_not_of("0123456789", hash + 1) == std::string::npos)
    return withoutExtension(text.substr(0, hash)) + text.substr(hash);
  const FileExtension* extension = pictureExtensionOf(text);
  return withoutLastCharacters(text, std::max<std::size_t>(extension ? extension->suffix.size() : 0, 4));
}

}  // namespace

void Pipeline::runChain() {
  lowPassFilter1();
  if (state_.StepFailed) return;
  gradient();
  lowPassFilter2();
  thresholdAndIdentify();
  edgeLinesAndWidth();
}

void Pipeline::batch() {
  const int total = frontEnd_.selectedFileCount();
  if (total == 0) return;

  state_.BatchMode = true;
  // The run leaves no trace in the flag and the current file, even when an error ends it.
  struct EndOfRun {
    PipelineState& state;
    ~EndOfRun() {
      state.BatchMode = false;
      state.CurrentFile.clear();
    }
  } endOfRun{state_};
  frontEnd_.clearLog();

  const auto fileFailed = [this](int index, const std::string& message) {
    log(message);
    state_.StepFailed = true;
    refusals_.clear();
    frontEnd_.batchError(index, message);
  };
  const int count = frontEnd_.fileCount();
  int done = 0;
  for (int i = 0; i < count; ++i) {
    if (!frontEnd_.isFileSelected(i)) continue;
    if (frontEnd_.batchStopRequested()) break;
    frontEnd_.batchProgress(done++, total);
    const std::string text = frontEnd_.fileText(i);
    state_.CurrentFile = pathInDirectory(text);
    log(withoutExtension(text));
    // An error in one file's steps becomes a line of its block; the run goes on.
    try {
      runChain();
    } catch (const Error& e) {
      fileFailed(i, e.what());
    } catch (const std::bad_alloc&) {
      fileFailed(i, OutOfMemoryMessage);
    }
    frontEnd_.batchFileDone(i);
  }
  if (!state_.StepFailed) selectStage(StageMNC);
}

}  // namespace merovac
