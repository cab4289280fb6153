// The filters on a 1600 x 1600 picture: the plain cell-by-cell loops against the vector code
// on each instruction set this processor has, with one and two threads, and, where OpenCV
// is installed, its general 9 x 9 filter2D with the same weights on the same pictures; for
// the convolutions also their floor on each instruction set (the ratio table's last column).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "bench/machine_floor.hpp"
#include "bench/ratio_reporter.hpp"
#include "chain/stage_state.hpp"
#include "kernels/filters.hpp"
#include "kernels/gauss_kernel.hpp"
#include "tests/reference_filters.hpp"

#if defined(MEROVAC_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace merovac {
namespace {

constexpr int Side = 1600;

// The planes of one chain run on a noisy picture, made once.
struct Planes {
  Plane<std::uint8_t> green;
  TStagePlane lpf1, grad, lpf2;
  TKernel9 kernel = GaussKernel(1.0);

  Planes() {
    std::mt19937 random(1);
    for (int x = 0; x < Side; ++x)
      for (int y = 0; y < Side; ++y) green(x, y) = std::uint8_t(random());
    reference::convolve9x9(green.data(), Side, Side, kernel, lpf1.data());
    reference::gradientMagnitude(lpf1.data(), Side, Side, grad.data());
    reference::NormalizePlane(grad.data(), Side, Side);
  }
};

Planes& planes() {
  static Planes instance;
  return instance;
}

// One filter, the plain way and the product's way, and for a convolution the plane that
// OpenCV's filter2D gets as the same picture.
enum class Peer { None, Green, Gradient };
struct Step {
  const char* name;
  void (*plain)(Planes&);
  void (*fast)(Planes&);
  Peer peer = Peer::None;
};

const Step steps[] = {
    {"convolve_bytes",
     [](Planes& p) { reference::convolve9x9(p.green.data(), Side, Side, p.kernel, p.lpf1.data()); },
     [](Planes& p) { convolve9x9(p.green.data(), Side, Side, p.kernel, p.lpf1.data()); },
     Peer::Green},
    {"convolve_float",
     [](Planes& p) { reference::convolve9x9(p.grad.data(), Side, Side, p.kernel, p.lpf2.data()); },
     [](Planes& p) { convolve9x9(p.grad.data(), Side, Side, p.kernel, p.lpf2.data()); },
     Peer::Gradient},
    {"gradient",
     [](Planes& p) { reference::gradientMagnitude(p.lpf1.data(), Side, Side, p.lpf2.data()); },
     [](Planes& p) { gradientMagnitude(p.lpf1.data(), Side, Side, p.lpf2.data()); }},
    // Rescaling an already rescaled plane does the same work every time.
    {"normalize", [](Planes& p) { reference::NormalizePlane(p.grad.data(), Side, Side); },
     [](Planes& p) { NormalizePlane(p.grad.data(), Side, Side); }},
};

void add(const std::string& name, std::function<void(benchmark::State&)> run) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(run))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

#if defined(MEROVAC_HAVE_OPENCV)
// A plane as an OpenCV float picture (rows of cells), converted once before the timing:
// OpenCV's fast general filter is the one on floats.
template <typename Cell>
cv::Mat floatPicture(const Plane<Cell>& plane) {
  cv::Mat picture(Side, Side, CV_32F);
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x) picture.at<float>(y, x) = float(plane(x, y));
  return picture;
}

void addOpenCv(const std::string& step, int threads, std::function<cv::Mat(Planes&)> picture) {
  add(step + "/opencv/threads:" + std::to_string(threads), [=](benchmark::State& state) {
    Planes& p = planes();
    const cv::Mat in = picture(p);
    cv::Mat kernel(9, 9, CV_32F);
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) kernel.at<float>(dy + 4, dx + 4) = p.kernel(dx, dy);
    cv::setNumThreads(threads);
    cv::Mat out;
    for (auto _ : state)
      cv::filter2D(in, out, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
  });
}
#endif

void registerAll() {
  for (const Step& step : steps) {
    add(std::string(step.name) + "/plain", [&step](benchmark::State& state) {
      Planes& p = planes();
      for (auto _ : state) step.plain(p);
    });
    for (FilterIsa isa : availableIsas()) {
      for (int threads : {1, 2}) {
        const std::string variant =
            std::string(filterIsaName(isa)) + "/threads:" + std::to_string(threads);
        add(std::string(step.name) + "/" + variant, [&step, isa, threads](benchmark::State& state) {
          Planes& p = planes();
          setFilterIsa(isa);
          setFilterThreads(threads);
          for (auto _ : state) step.fast(p);
        });
      }
    }
    // A convolution's floor: its 81 additions per cell at the rate of independent additions.
    if (step.peer != Peer::None)
      for (FilterIsa isa : availableIsas())
        add(std::string(step.name) + "/floor:" + filterIsaName(isa), [isa](benchmark::State& state) {
          for (auto _ : state) bench::addFloats(isa, std::int64_t(Side - 8) * (Side - 8) * 81);
        });
#if defined(MEROVAC_HAVE_OPENCV)
    for (int threads : {1, 2}) {
      if (step.peer == Peer::Green)
        addOpenCv(step.name, threads, [](Planes& p) { return floatPicture(p.green); });
      if (step.peer == Peer::Gradient)
        addOpenCv(step.name, threads, [](Planes& p) { return floatPicture(p.grad); });
    }
#endif
  }
}

}  // namespace
}  // namespace merovac

int main(int argc, char** argv) {
  std::printf("instruction sets on this processor:");
  for (merovac::FilterIsa isa : merovac::availableIsas())
    std::printf(" %s", merovac::filterIsaName(isa));
  std::printf("\n");
  merovac::registerAll();
  return merovac::bench::runWithRatios(argc, argv);
}
