/*
 * Reports the begin and end of a scope to the recorder that was installed when the scope began.
 */
#include "chain/pass_timer.hpp"

#include <atomic>

namespace merovac {
namespace {

std::atomic<PassRecorder*> installed{nullptr};

}  // namespace

void setPassRecorder(PassRecorder* recorder) { installed = recorder; }

TimedPass::TimedPass(const char* name) : recorder_(installed.load(std::memory_order_relaxed)) {
  if (recorder_ != nullptr) recorder_->passBegins(name);
}

TimedPass::~TimedPass() {
  // Uses the pointer kept at construction, so begin and end reach the same recorder.
  if (recorder_ != nullptr) recorder_->passEnds();
}

}  // namespace merovac
