// The Python module's native half, merovac._core: the command line's file measurer and job
// machinery behind functions that take paths and numpy arrays and give the results table's
// rows as Python values. merovac/__init__.py builds the public API on it.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/file_measurer.hpp"
#include "cli/measure_in_order.hpp"
#include "cli/options.hpp"
#include "cli/run_plan.hpp"
#include "merovac_version.hpp"
#include "picture_files/pixel_scale.hpp"
#include "platform/error.hpp"
#include "python/array_picture.hpp"
#include "report/fibre_tables.hpp"
#include "report/table_columns.hpp"
#include "settings/settings.hpp"

namespace py = pybind11;

namespace merovac::python {
namespace {

// The settings of a measurement, held to the command line's limits.
struct Settings {
  Parameters parameters;
  cli::PictureIntake intake;
};

Settings settingsOf(double lpf1, double lpf2, int prah, std::optional<double> scale, int bin,
                    std::optional<int> bits) {
  for (const auto& [name, value] : {std::pair{"lpf1", lpf1}, std::pair{"lpf2", lpf2}})
    if (clampParameter(value) != value)
      throw py::value_error(std::string(name) + " " + py::str(py::float_(value)).cast<std::string>() +
                            " is out of range 0.01..999");
  if (clampThreshold(prah) != prah)
    throw py::value_error("prah " + std::to_string(prah) + " is out of range 0..255");
  if (scale && !isUsableScale(*scale))
    throw py::value_error("scale_um_per_px " + py::str(py::float_(*scale)).cast<std::string>() +
                          " is not above 0 and at most 1000000");
  if (bin < 1 || bin > cli::maxBin) throw py::value_error("bin " + std::to_string(bin) + " is not 1, 2, 3 or 4");
  if (bits && (*bits < 8 || *bits > 16))
    throw py::value_error("bits " + std::to_string(*bits) + " is out of range 8..16");
  Settings settings{{lpf1, lpf2, prah}, {scale, bin}};
  settings.intake.bits = bits.value_or(0);
  return settings;
}

// A table cell as a Python value: None for an empty cell (an empty text too, as the CSV
// shows it), else str, int or float; a number reads its text, so that it is the CSV's figure
// to the bit.
py::object valueOf(const TableCell& cell) {
  switch (cell.kind) {
    case TableCell::Kind::Empty:
      return py::none();
    case TableCell::Kind::Text:
    case TableCell::Kind::Word:
      return cell.text.empty() ? py::object(py::none()) : py::object(py::str(cell.text));
    case TableCell::Kind::Number: {
      if (cell.whole) return py::int_(std::stoll(cell.text));
      double value = 0.0;
      std::from_chars(cell.text.data(), cell.text.data() + cell.text.size(), value);
      return py::float_(value);
    }
  }
  return py::none();
}

// A picture's row of the results table, and with every fibre measured, the rows of its
// segments' table (None without).
py::tuple rowOf(const FileReport& report) {
  py::list row;
  for (const TableColumn& column : tableColumns()) row.append(valueOf(column.cell(report)));
  py::object segments = py::none();
  if (report.fibres) {
    py::list rows;
    for (const FibreSegment& segment : report.fibres->segments) {
      py::list cells;
      for (const TableCell& cell : segmentRow(report.path, segment)) cells.append(valueOf(cell));
      rows.append(cells);
    }
    segments = rows;
  }
  return py::make_tuple(row, segments);
}

// "centre" (the chain's one fibre) or "all" (every fibre, of `polarity`: "auto", "dark" or
// "bright", as --fibres and --polarity take them).
std::optional<Polarity> allFibresOf(const std::string& fibres, const std::string& polarity) {
  const std::optional<Polarity> known = polarityNamed(polarity);
  if (!known) throw py::value_error("polarity " + polarity + " is not \"auto\", \"dark\" or \"bright\"");
  if (fibres == "all") return known;
  if (fibres != "centre") throw py::value_error("fibres " + fibres + " is not \"centre\" or \"all\"");
  return std::nullopt;
}

// The Python type of a column's values, from its cell of a report that has every figure.
std::string typeOf(const TableColumn& column) {
  FileReport full;
  full.status = FileStatus::Measured;
  full.reasons = {"-"};
  full.measurement.edges.measured = true;
  full.advice = Advice{};
  full.scale = PixelScale{1.0, ScaleSource::Option};
  full.exifOrientation = 1;
  const TableCell cell = column.cell(full);
  if (cell.kind == TableCell::Kind::Number) return cell.whole ? "int" : "float";
  return cell.kind == TableCell::Kind::Empty ? "float" : "str";
}

py::list columns() {
  py::list list;
  for (const TableColumn& column : tableColumns())
    list.append(py::make_tuple(std::string(column.name), std::string(column.caption),
                               std::string(column.unit), std::string(column.meaning), typeOf(column)));
  return list;
}

// This thread's measurer for `settings`. Each thread keeps its own (a pipeline, up to 100 MB)
// for its next picture of the same settings: making one takes longer than measuring a picture.
cli::FileMeasurer& measurerFor(const Settings& settings) {
  thread_local std::unique_ptr<cli::FileMeasurer> measurer;
  thread_local Settings madeFor;
  const auto same = [&] {
    return madeFor.parameters == settings.parameters && madeFor.intake.scale == settings.intake.scale &&
           madeFor.intake.bin == settings.intake.bin && madeFor.intake.bits == settings.intake.bits;
  };
  if (!measurer || !same()) {
    measurer.reset();
    measurer = std::make_unique<cli::FileMeasurer>(settings.parameters, ".", cli::LogMode::Batch, false,
                                                   settings.intake);
    madeFor = settings;
  }
  return *measurer;
}

FileReport measureFile(const Settings& settings, const std::string& path, std::optional<Polarity> allFibres) {
  cli::FileMeasurer& measurer = measurerFor(settings);
  return allFibres ? measurer.measureFibres(path, pagedFile(path), *allFibres) : measurer.measure(path);
}

py::tuple measurePath(const std::string& path, double lpf1, double lpf2, int prah,
                      std::optional<double> scale, int bin, std::optional<int> bits,
                      const std::string& fibres, const std::string& polarity) {
  const Settings settings = settingsOf(lpf1, lpf2, prah, scale, bin, bits);
  const std::optional<Polarity> allFibres = allFibresOf(fibres, polarity);
  FileReport report;
  {
    const py::gil_scoped_release released;
    report = measureFile(settings, path, allFibres);
  }
  return rowOf(report);
}

// The array's shape and strides, checked: uint8 or uint16 in native byte order, H x W or
// H x W x 3 or 4.
ArrayView viewOf(const py::array& array) {
  ArrayView view;
  if (py::isinstance<py::array_t<std::uint8_t>>(array))
    view.sampleBytes = 1;
  else if (py::isinstance<py::array_t<std::uint16_t>>(array))
    view.sampleBytes = 2;
  else
    throw py::type_error("the array's dtype is " + py::str(array.dtype()).cast<std::string>() +
                         ": a picture is uint8 or uint16 in the machine's byte order");
  const auto shape = array.shape();
  const auto strides = array.strides();
  const std::string layout = "a picture is H x W (grey) or H x W x 3 or 4 (red, green, blue and a fourth, ignored)";
  if (array.ndim() != 2 && array.ndim() != 3)
    throw py::value_error("the array has " + std::to_string(array.ndim()) + " dimensions: " + layout);
  if (array.ndim() == 3 && shape[2] != 3 && shape[2] != 4)
    throw py::value_error("the array's last dimension is " + std::to_string(shape[2]) + ": " + layout);
  view.data = static_cast<const std::uint8_t*>(array.data());
  view.rows = shape[0];
  view.columns = shape[1];
  view.rowStride = strides[0];
  view.columnStride = strides[1];
  if (array.ndim() == 3) {
    view.channels = int(shape[2]);
    view.channelStride = strides[2];
  }
  return view;
}

py::tuple measureArray(const py::object& picture, double lpf1, double lpf2, int prah,
                       std::optional<double> scale, int bin, std::optional<int> bits,
                       const std::string& fibres, const std::string& polarity) {
  const std::optional<Polarity> allFibres = allFibresOf(fibres, polarity);
  if (!py::isinstance<py::array>(picture))
    throw py::type_error("picture must be a path (str or os.PathLike) or a numpy array, not " +
                         py::str(picture.get_type().attr("__name__")).cast<std::string>());
  const py::array array = py::reinterpret_borrow<py::array>(picture);
  const ArrayView view = viewOf(array);
  const Settings settings = settingsOf(lpf1, lpf2, prah, scale, bin, bits);
  if (bits && view.sampleBytes == 1 && *bits != 8)
    throw py::value_error("bits " + std::to_string(*bits) + " is for a uint16 array; a uint8 array has 8");
  FileReport report;
  {
    // `array` keeps its buffer alive while the GIL is released.
    const py::gil_scoped_release released;
    cli::FileMeasurer& measurer = measurerFor(settings);
    report = measurer.measure("<array>", arrayPicture(view, settings.intake.bits, measurer.largestDecodedSide()),
                              allFibres);
  }
  return rowOf(report);
}

py::list measurePaths(const std::vector<std::string>& paths, double lpf1, double lpf2, int prah,
                      std::optional<double> scale, int bin, std::optional<int> bits,
                      std::optional<int> jobs, const std::string& fibres, const std::string& polarity) {
  const Settings settings = settingsOf(lpf1, lpf2, prah, scale, bin, bits);
  const std::optional<Polarity> allFibres = allFibresOf(fibres, polarity);
  if (jobs && (*jobs < 1 || *jobs > cli::maxJobs))
    throw py::value_error("jobs " + std::to_string(*jobs) + " is out of range 1.." + std::to_string(cli::maxJobs));
  cli::Plan plan;
  plan.files = paths;
  for (const std::string& path : paths) plan.pages.push_back(pagedFile(path));
  std::vector<FileReport> reports(paths.size());
  {
    const py::gil_scoped_release released;
    // One run at a time shares out the processors: the filters' thread count is the process's.
    static std::mutex runs;
    const std::lock_guard lock(runs);
    const int workers = cli::runWorkers(jobs, bin, paths.size());
    const cli::FilterThreadsForRun filterThreads(workers);
    cli::measureInOrder(plan, settings.parameters, ".", cli::LogMode::Batch, false, settings.intake,
                        allFibres, workers, [&](std::size_t index, cli::Outcome& outcome) {
                          reports[index] = std::move(outcome.report);
                        });
  }
  py::list rows;
  for (const FileReport& report : reports) rows.append(rowOf(report));
  return rows;
}

}  // namespace
}  // namespace merovac::python

PYBIND11_MODULE(_core, m) {
  using namespace merovac::python;
  namespace cli = merovac::cli;
  m.doc() = "The native half of merovac: the command line's measurement of a picture.";
  py::register_exception<merovac::Error>(m, "PictureError");
  m.attr("__version__") = std::string(merovac::versionText());
  m.def("columns", &columns,
        "The results table's columns in order: (name, caption, unit, meaning, type) each.");
  m.def("segment_columns", &merovac::segmentColumnNames, "The segments table's column names, in order.");
  m.def("measure_path", &measurePath, py::arg("path"), py::arg("lpf1"), py::arg("lpf2"),
        py::arg("prah"), py::arg("scale"), py::arg("bin"), py::arg("bits"), py::arg("fibres"), py::arg("polarity"),
        "One picture file's row of the table and its segments' rows (None for the centre's fibre).");
  m.def("measure_array", &measureArray, py::arg("picture"), py::arg("lpf1"), py::arg("lpf2"),
        py::arg("prah"), py::arg("scale"), py::arg("bin"), py::arg("bits"), py::arg("fibres"), py::arg("polarity"),
        "One numpy array's row of the table and its segments' rows.");
  m.def("measure_paths", &measurePaths, py::arg("paths"), py::arg("lpf1"), py::arg("lpf2"),
        py::arg("prah"), py::arg("scale"), py::arg("bin"), py::arg("bits"), py::arg("jobs"), py::arg("fibres"),
        py::arg("polarity"),
        "The rows and segments of many picture files, measured on the command line's jobs, in order.");
  m.def("default_jobs", [](int bin) { return cli::runWorkers(std::nullopt, bin, std::size_t(cli::maxJobs)); },
        py::arg("bin") = 1, "The jobs of a run without --jobs on this machine.");
}
