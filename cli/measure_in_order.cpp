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
#include "platform/safe_write.hpp"
#include "report/imagej_roi.hpp"
#include "platform/error.hpp"

namespace merovac::cli {

void measureInOrder(const Plan& plan, const Parameters& parameters,
                    const std::string& decimalSeparator, LogMode log, bool thumbnails,
                    const PictureIntake& intake, int workers,
                    const std::function<void(std::size_t index, Outcome& outcome)>& emit) {
  const std::size_t count = plan.files.size();
  std::vector<std::optional<Outcome>> outcomes(count);
  std::mutex mutex;
  std::condition_variable ready;
  std::size_t next = 0;

  // Each worker's pipeline is made before the threads start: a worker that cannot have its
  // memory is not started, and the run goes on with those that could.
  std::vector<std::unique_ptr<FileMeasurer>> measurers;
  for (int t = 0; t < workers; ++t) {
    try {
      measurers.push_back(
          std::make_unique<FileMeasurer>(parameters, decimalSeparator, log, thumbnails, intake));
    } catch (const std::bad_alloc&) {
      if (measurers.empty()) throw;
      break;
    }
  }

  const auto measureOne = [&](FileMeasurer& measurer, std::size_t index) {
    Outcome outcome;
    try {
      outcome.report = measurer.measure(plan.files[index]);
      outcome.binAdvice = measurer.binAdvice();
      const bool wantsOverlay = !plan.overlays.empty() && !plan.overlays[index].empty();
      const bool measured = outcome.report.status == FileStatus::Measured;
      if (wantsOverlay && measured) measurer.writeResultView(plan.overlays[index]);
      if (!plan.rois.empty() && !plan.rois[index].empty() && measured)
        writeFileBytes(plan.rois[index], lineRoisZip(outcome.report.measurement, outcome.report.bin));
    } catch (const std::exception& e) {
      const std::string message =
          dynamic_cast<const std::bad_alloc*>(&e) ? OutOfMemoryMessage : e.what();
      // The report is complete when only the overlay failed.
      if (outcome.report.path.empty()) {
        outcome.report.path = plan.files[index];
        outcome.report.reasons = {message};
      } else {
        outcome.outputError = message;
      }
    }
    return outcome;
  };
  const auto work = [&](FileMeasurer& measurer) {
    for (;;) {
      std::size_t index;
      {
        const std::lock_guard lock(mutex);
        if (next >= count) return;
        index = next++;
      }
      Outcome outcome = measureOne(measurer, index);
      {
        const std::lock_guard lock(mutex);
        outcomes[index] = std::move(outcome);
      }
      ready.notify_all();
    }
  };

  std::vector<std::jthread> threads;
  for (const auto& measurer : measurers) {
    try {
      threads.emplace_back(work, std::ref(*measurer));
    } catch (const std::system_error&) {
      break;
    }
  }
  // The pipelines no thread got are given back.
  measurers.resize(std::max<std::size_t>(threads.size(), 1));
  if (threads.empty()) {
    // Not even one thread could be started: this one measures every file.
    for (std::size_t i = 0; i < count; ++i) {
      Outcome outcome = measureOne(*measurers.front(), i);
      emit(i, outcome);
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return outcomes[i].has_value(); });
    Outcome outcome = std::move(*outcomes[i]);
    outcomes[i].reset();
    lock.unlock();
    emit(i, outcome);
  }
}

}  // namespace merovac::cli
