// The HTML report of 1,000 measured pictures of 800 x 600: the time to make the page and,
// as counters, its size in bytes (page_bytes) and per picture (bytes_per_picture), most of
// which is the embedded thumbnails. The workbook of the same rows beside the CSV, which walks
// the same columns, with their sizes (bytes). Also the thumbnail of one result view.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/file_measurer.hpp"
#include "picture_files/bmp_writer.hpp"
#include "report/csv_table.hpp"
#include "report/html_report.hpp"
#include "report/thumbnail.hpp"
#include "report/xlsx_table.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac {
namespace {

constexpr int Distinct = 50;
constexpr int Pictures = 1000;

// 50 fibres of varied angle, width, blur and noise, measured once with thumbnails and
// repeated under distinct names up to 1,000 rows.
const std::vector<FileReport>& thousandReports() {
  static const std::vector<FileReport> reports = [] {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "merovac-report-bench";
    std::filesystem::create_directories(folder);
    cli::FileMeasurer measurer(Parameters{}, ".", cli::LogMode::Batch, true);
    std::vector<FileReport> distinct;
    for (int i = 0; i < Distinct; ++i) {
      const std::string file = (folder / ("fibre_" + std::to_string(i) + ".bmp")).string();
      samples::FibreLayout layout{.width = 800, .height = 600, .angleDegrees = (i % 13) - 6.0,
                                  .fibreWidth = 30.0 + 5.0 * i, .axisX = 400, .axisY = 300,
                                  .edgeBlur = double(i % 4), .noise = double(i % 11),
                                  .seed = std::uint64_t(i + 1)};
      writeBmp24File(file, layout.width, layout.height, samples::drawFibre(layout).data());
      distinct.push_back(measurer.measure(file));
      distinct.back().scale = PixelScale{0.5, ScaleSource::Option};
    }
    std::vector<FileReport> all;
    for (int i = 0; i < Pictures; ++i) {
      all.push_back(distinct[std::size_t(i % Distinct)]);
      all.back().path = (folder / ("picture_" + std::to_string(i) + ".bmp")).string();
    }
    return all;
  }();
  return reports;
}

void BM_ReportOf1000Pictures(benchmark::State& state) {
  const std::vector<FileReport>& reports = thousandReports();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string page = reportHtml({Parameters{}, "."}, reports);
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["page_bytes"] = double(bytes);
  state.counters["bytes_per_picture"] = double(bytes) / Pictures;
}
BENCHMARK(BM_ReportOf1000Pictures)->Unit(benchmark::kMillisecond);

void BM_CsvOf1000Pictures(benchmark::State& state) {
  const std::vector<FileReport>& reports = thousandReports();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream table;
    writeCsvHeader(table);
    for (const FileReport& report : reports) writeCsvRow(table, report);
    bytes = table.str().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_CsvOf1000Pictures)->Unit(benchmark::kMillisecond);

void BM_WorkbookOf1000Pictures(benchmark::State& state) {
  const std::vector<FileReport>& reports = thousandReports();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> book = xlsxTable(reports);
    bytes = book.size();
    benchmark::DoNotOptimize(book.data());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WorkbookOf1000Pictures)->Unit(benchmark::kMillisecond);

void BM_ThumbnailOf800x600(benchmark::State& state) {
  samples::FibreLayout layout{.width = 800, .height = 600, .axisX = 400, .axisY = 300};
  Picture view;
  view.assign(800, 600, samples::drawFibre(layout));
  TMarkPlane marks;
  for (int x = 0; x < 800; ++x) marks(x, 250) = marks(x, 350) = 1;
  for (auto _ : state) benchmark::DoNotOptimize(thumbnailPng(view, marks).data());
}
BENCHMARK(BM_ThumbnailOf800x600)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace merovac

BENCHMARK_MAIN();
