// The accuracy study's fibres and their measurement through the whole chain.

#include "tools/accuracy_study.hpp"

#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <numbers>
#include <sstream>
#include <thread>

#include "chain/headless_front_end.hpp"
#include "chain/pipeline.hpp"
#include "formats/bmp_writer.hpp"
#include "kernels/filters.hpp"
#include "platform/safe_write.hpp"

namespace merovac::study {

namespace fs = std::filesystem;
using samples::FibreLayout;

std::vector<FibreLayout> chooseFibres(std::uint64_t seed, int count) {
  struct Size {
    int width, height;
  };
  static constexpr Size sizes[] = {{800, 600}, {1024, 768}, {1280, 960}, {1600, 1200}};
  samples::NoiseSource random(seed);
  const auto uniform = [&](double low, double high) { return low + (high - low) * random.next(); };

  std::vector<FibreLayout> fibres;
  for (int i = 0; i < count; ++i) {
    FibreLayout f;
    const Size size = sizes[int(random.next() * std::size(sizes))];
    f.width = size.width;
    f.height = size.height;
    f.fibreWidth = MinFibreWidth * std::pow(MaxFibreWidth / MinFibreWidth, random.next());
    f.angleDegrees = uniform(-MaxAngleDeg, MaxAngleDeg);
    f.edgeBlur = uniform(0.0, MaxEdgeBlur);
    f.noise = uniform(0.0, MaxNoise);
    f.noiseShape = samples::NoiseShape::Gaussian;
    // The chain looks for one edge in each half of the middle column, so the fibre crosses
    // the picture's middle row there.
    f.axisX = f.width / 2;
    const double halfHeightOnColumn =
        f.fibreWidth / 2 / std::cos(f.angleDegrees * std::numbers::pi / 180);
    f.axisY = f.height / 2 + uniform(-MaxAxisOffset, MaxAxisOffset) * halfHeightOnColumn;
    const int contrast = int(uniform(MinContrast, MaxContrast));
    const int dark = int(uniform(20, 235 - contrast));
    const int bright = dark + contrast;
    const bool brightFibre = i % 2 == 0;
    f.backgroundGreen = brightFibre ? dark : bright;
    f.fibreGreen = brightFibre ? bright : dark;
    f.seed = std::uint64_t(random.next() * 0x1.0p53);
    fibres.push_back(f);
  }
  return fibres;
}

Trials measureFibres(const std::vector<FibreLayout>& fibres, const std::vector<Parameters>& sets,
                     int threads, const fs::path& workFolder) {
  Trials trials(fibres.size(), std::vector<Trial>(sets.size()));
  std::atomic<std::size_t> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;

  // The pictures are measured side by side, so each filter keeps to its own thread.
  const int filterThreadsBefore = filterThreads();
  setFilterThreads(1);
  const auto work = [&] {
    HeadlessFrontEnd ui;
    Pipeline pipeline(ui);
    ui.attach(pipeline);
    ui.folder = workFolder.string();
    try {
      for (std::size_t i; (i = next++) < fibres.size();) {
        const FibreLayout& fibre = fibres[i];
        const std::string name = "fibre-" + std::to_string(i) + ".bmp";
        const fs::path file = workFolder / name;
        writeBmp24File(file.string(), fibre.width, fibre.height, samples::drawFibre(fibre).data());
        ui.setSelectedFiles({name});
        for (std::size_t p = 0; p < sets.size(); ++p) {
          ui.lpf1 = sets[p].lpf1;
          ui.lpf2 = sets[p].lpf2;
          ui.prah = sets[p].prah;
          pipeline.batch();
          Trial& trial = trials[i][p];
          trial.measured = !pipeline.state().StepFailed;
          if (!trial.measured) continue;
          trial.measurement = pipeline.lastMeasurement();
          trial.error = std::abs(double(trial.measurement.width) - fibre.fibreWidth);
        }
        fs::remove(file);
      }
    } catch (...) {
      const std::lock_guard lock(failureMutex);
      if (!failure) failure = std::current_exception();
      next = fibres.size();
    }
  };
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) workers.emplace_back(work);
  }
  setFilterThreads(filterThreadsBefore);
  if (failure) std::rethrow_exception(failure);
  return trials;
}

void writeTrialTable(const fs::path& csvPath, const std::vector<Parameters>& sets,
                     const StudyRun& run) {
  std::ostringstream csv;
  csv.precision(10);
  csv << "fibre,width,height,true_width_px,angle_deg_drawn,edge_blur_px,noise_sigma,"
         "background_green,fibre_green,lpf1,lpf2,prah,measured,width_px,error_px,upper_count,lower_"
         "count";
  const FitQuality none;
  for (const QualityFigure& figure : qualityFigures(none)) csv << ',' << figure.name;
  csv << ",quality\n";
  for (std::size_t i = 0; i < run.fibres.size(); ++i) {
    const FibreLayout& f = run.fibres[i];
    for (std::size_t p = 0; p < sets.size(); ++p) {
      const Trial& t = run.trials[i][p];
      csv << i << ',' << f.width << ',' << f.height << ',' << f.fibreWidth << ',' << f.angleDegrees
          << ',' << f.edgeBlur << ',' << f.noise << ',' << f.backgroundGreen << ',' << f.fibreGreen
          << ',' << sets[p].lpf1 << ',' << sets[p].lpf2 << ',' << sets[p].prah << ','
          << (t.measured ? 1 : 0);
      if (t.measured) {
        const Measurement& m = t.measurement;
        csv << ',' << m.width << ',' << t.error << ',' << m.upperCount << ',' << m.lowerCount;
        for (const QualityFigure& figure : qualityFigures(m.quality)) csv << ',' << figure.value;
        csv << ',' << verdictName(verdictOf(m.quality));
      } else {
        csv << ",,,,";
        for (std::size_t k = 0; k < qualityFigures(none).size(); ++k) csv << ',';
        csv << ',';
      }
      csv << '\n';
    }
  }
  writeFileText(csvPath.string(), csv.str());
}

}  // namespace merovac::study
