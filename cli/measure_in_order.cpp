#include "cli/measure_in_order.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/file_measurer.hpp"
#include "parallel/parallel_ranges.hpp"
#include "platform/available_memory.hpp"
#include "platform/error.hpp"
#include "platform/processor_count.hpp"
#include "platform/safe_write.hpp"
#include "report/imagej_roi.hpp"

namespace merovac::cli {
namespace {

// The message for the user, with the system's cause of a failed write.
std::string messageOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return OutOfMemoryMessage;
  if (const auto* error = dynamic_cast<const Error*>(&e)) return withCause(*error);
  return e.what();
}

}  // namespace

int runWorkers(std::optional<int> jobs, int bin, std::size_t files) {
  return std::clamp(
      jobs.value_or(defaultJobs(processorCount(), availableMemoryBytes(), addressSpaceRoom(), bin)),
      1, int(std::min<std::size_t>(std::max<std::size_t>(files, 1), std::size_t(maxJobs))));
}

FilterThreadsForRun::FilterThreadsForRun(int workers) : previous_(filterThreads()) {
  setFilterThreads(std::clamp(processorCount() / workers, 1, previous_));
}

FilterThreadsForRun::~FilterThreadsForRun() { setFilterThreads(previous_); }

void measureInOrder(const Plan& plan, const Parameters& parameters,
                    const std::string& decimalSeparator, LogMode log, bool thumbnails,
                    const PictureIntake& intake, std::optional<Polarity> allFibres, int workers,
                    const std::function<void(std::size_t index, Outcome& outcome)>& emit) {
  const std::size_t count = plan.files.size();
  // Per file: not yet done, its outcome ready, or no outcome to be had for want of memory
  // (the row is made on the calling thread). Sized before any thread starts.
  enum : unsigned char { Pending, Ready, OutOfMemory };
  std::vector<unsigned char> states(count, Pending);
  std::vector<std::optional<Outcome>> outcomes(count);
  std::mutex mutex;
  std::condition_variable ready;
  std::size_t next = 0;

  // Each worker's pipeline is made before the threads start: a worker that cannot have its
  // memory is not started, and the run goes on with those that could.
  std::vector<std::unique_ptr<FileMeasurer>> measurers;
  measurers.reserve(std::size_t(workers));
  for (int t = 0; t < workers; ++t) {
    try {
      measurers.push_back(
          std::make_unique<FileMeasurer>(parameters, decimalSeparator, log, thumbnails, intake));
    } catch (const std::bad_alloc&) {
      if (measurers.empty()) throw;
      break;
    }
  }

  // Nothing when even the message could not be had: no exception leaves a thread.
  const auto measureOne = [&](FileMeasurer& measurer, std::size_t index) -> std::optional<Outcome> {
    try {
      Outcome outcome;
      try {
        outcome.report = allFibres ? measurer.measureFibres(plan.files[index], plan.pages[index], *allFibres)
                                   : measurer.measure(plan.files[index], plan.pages[index]);
        outcome.binAdvice = measurer.binAdvice();
      } catch (const std::exception& e) {
        outcome.report.path = plan.files[index];
        outcome.report.reasons = {messageOf(e)};
        return outcome;
      }
      if (outcome.report.status != FileStatus::Measured) return outcome;
      // The report is complete; each of the picture's files is tried whether or not the
      // other could be written.
      const auto save = [&](const char* option, const std::vector<std::string>& paths,
                            const std::function<void(const std::string&)>& write) {
        if (paths.empty() || paths[index].empty()) return;
        try {
          write(paths[index]);
        } catch (const std::exception& e) {
          outcome.outputErrors.push_back(std::string(option) + ": " + messageOf(e));
        }
      };
      const std::optional<FibreSurvey>& fibres = outcome.report.fibres;
      save("--overlay", plan.overlays, [&](const std::string& path) {
        if (fibres)
          measurer.writeFibreView(path, *fibres);
        else
          measurer.writeResultView(path);
      });
      save("--roi", plan.rois, [&](const std::string& path) {
        const PagedFile& paged = plan.pages[index];
        const int page = paged.pageText.empty() ? 0 : paged.page;
        writeFileBytes(path, fibres ? segmentEdgeRoisZip(*fibres, outcome.report.bin, page)
                                    : lineRoisZip(outcome.report.measurement, outcome.report.bin, page));
      });
      return outcome;
    } catch (...) {
      return std::nullopt;
    }
  };
  const auto outcomeOf = [&](std::size_t index, std::optional<Outcome>& measured) {
    if (measured) return std::move(*measured);
    Outcome outcome;
    outcome.report.path = plan.files[index];
    outcome.report.reasons = {OutOfMemoryMessage};
    return outcome;
  };
  // A worker with no file left gives its pipeline's memory back at once, while the others
  // still measure: given back one after the other at the end, the memory of eight jobs took
  // a fifth of a short run (measured).
  const auto work = [&](std::unique_ptr<FileMeasurer>& measurer) {
    for (;;) {
      std::size_t index;
      {
        const std::lock_guard lock(mutex);
        if (next >= count) break;
        index = next++;
      }
      std::optional<Outcome> outcome = measureOne(*measurer, index);
      {
        const std::lock_guard lock(mutex);
        states[index] = outcome ? Ready : OutOfMemory;
        outcomes[index] = std::move(outcome);
      }
      ready.notify_all();
    }
    measurer.reset();
  };

  std::vector<std::jthread> threads;
  threads.reserve(measurers.size());
  for (std::unique_ptr<FileMeasurer>& measurer : measurers) {
    try {
      threads.emplace_back(work, std::ref(measurer));
    } catch (const std::system_error&) {
      break;
    }
  }
  // When `emit` throws, the workers take no further file; they are joined before the rest goes.
  struct StopTaking {
    std::mutex& mutex;
    std::size_t& next;
    std::size_t count;
    ~StopTaking() {
      const std::lock_guard lock(mutex);
      next = count;
    }
  } stopTaking{mutex, next, count};
  // The pipelines no thread got are given back.
  measurers.resize(std::max<std::size_t>(threads.size(), 1));
  if (threads.empty()) {
    // Not even one thread could be started: this one measures every file.
    for (std::size_t i = 0; i < count; ++i) {
      std::optional<Outcome> measured = measureOne(*measurers.front(), i);
      Outcome outcome = outcomeOf(i, measured);
      emit(i, outcome);
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return states[i] != Pending; });
    std::optional<Outcome> measured = std::move(outcomes[i]);
    outcomes[i].reset();
    lock.unlock();
    Outcome outcome = outcomeOf(i, measured);
    emit(i, outcome);
  }
}

}  // namespace merovac::cli
