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

Settings settingsOf(double lpf1, double lpf2, int prah, std::optional<double> scale, int bin) {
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
  return {{lpf1, lpf2, prah}, {scale, bin}};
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

py::list rowOf(const FileReport& report) {
  py::list row;
  for (const TableColumn& column : tableColumns()) row.append(valueOf(column.cell(report)));
  return row;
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
           madeFor.intake.bin == settings.intake.bin;
  };
  if (!measurer || !same()) {
    measurer.reset();
    measurer = std::make_unique<cli::FileMeasurer>(settings.parameters, ".", cli::LogMode::Batch, false,
                                                   settings.intake);
    madeFor = settings;
  }
  return *measurer;
}

FileReport measureFile(const Settings& settings, const std::string& path) {
  return measurerFor(settings).measure(path);
}

py::list measurePath(const std::string& path, double lpf1, double lpf2, int prah,
                     std::optional<double> scale, int bin) {
  const Settings settings = settingsOf(lpf1, lpf2, prah, scale, bin);
  FileReport report;
  {
    const py::gil_scoped_release released;
    report = measureFile(settings, path);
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

py::list measureArray(const py::object& picture, double lpf1, double lpf2, int prah,
                      std::optional<double> scale, int bin, std::optional<int> bits) {
  if (!py::isinstance<py::array>(picture))
    throw py::type_error("picture must be a path (str or os.PathLike) or a numpy array, not " +
                         py::str(picture.get_type().attr("__name__")).cast<std::string>());
  const py::array array = py::reinterpret_borrow<py::array>(picture);
  const ArrayView view = viewOf(array);
  if (bits && (*bits < 8 || *bits > 16))
    throw py::value_error("bits " + std::to_string(*bits) + " is out of range 8..16");
  if (bits && view.sampleBytes == 1 && *bits != 8)
    throw py::value_error("bits " + std::to_string(*bits) + " is for a uint16 array; a uint8 array has 8");
  const Settings settings = settingsOf(lpf1, lpf2, prah, scale, bin);
  FileReport report;
  {
    // `array` keeps its buffer alive while the GIL is released.
    const py::gil_scoped_release released;
    cli::FileMeasurer& measurer = measurerFor(settings);
    DecodedPicture pixels;
    try {
      pixels = arrayPicture(view, bits, measurer.largestDecodedSide());
    } catch (const Error& e) {
      throw py::value_error(e.what());  // the array's samples, not a file
    }
    report = measurer.measure("<array>", std::move(pixels));
  }
  return rowOf(report);
}

py::list measurePaths(const std::vector<std::string>& paths, double lpf1, double lpf2, int prah,
                      std::optional<double> scale, int bin, std::optional<int> jobs) {
  const Settings settings = settingsOf(lpf1, lpf2, prah, scale, bin);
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
                        std::nullopt, workers, [&](std::size_t index, cli::Outcome& outcome) {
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
  m.def("measure_path", &measurePath, py::arg("path"), py::arg("lpf1"), py::arg("lpf2"),
        py::arg("prah"), py::arg("scale"), py::arg("bin"), "One picture file's row of the table.");
  m.def("measure_array", &measureArray, py::arg("picture"), py::arg("lpf1"), py::arg("lpf2"),
        py::arg("prah"), py::arg("scale"), py::arg("bin"), py::arg("bits"),
        "One numpy array's row of the table.");
  m.def("measure_paths", &measurePaths, py::arg("paths"), py::arg("lpf1"), py::arg("lpf2"),
        py::arg("prah"), py::arg("scale"), py::arg("bin"), py::arg("jobs"),
        "The rows of many picture files, measured on the command line's jobs, in order.");
  m.def("default_jobs", [](int bin) { return cli::runWorkers(std::nullopt, bin, std::size_t(cli::maxJobs)); },
        py::arg("bin") = 1, "The jobs of a run without --jobs on this machine.");
}
