#pragma once

// The chain's passes over memory, named where they run, so that a profiler (the chain
// benchmark) can time them one by one. Nothing is recorded unless a recorder is installed.
// The recorder hears of passes on every thread and is called without a lock: install one only
// while a single chain runs.

namespace merovac {

class PassRecorder {
 public:
  virtual ~PassRecorder() = default;
  // A pass begins or ends on the thread that runs the chain; passes nest (a step holds its
  // passes).
  virtual void passBegins(const char* name) = 0;
  virtual void passEnds() = 0;
};

// Installs `recorder` (nullptr: none) for the passes that begin from now on.
void setPassRecorder(PassRecorder* recorder);

// Its scope is the pass `name` (a text that lives for the whole run).
class TimedPass {
 public:
  explicit TimedPass(const char* name);
  ~TimedPass();
  TimedPass(const TimedPass&) = delete;
  TimedPass& operator=(const TimedPass&) = delete;

 private:
  PassRecorder* recorder_;
};

}  // namespace merovac
