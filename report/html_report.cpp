/*
 * Builds the HTML report of a run as one string and writes it to a file. Page first adds every
 * report to a summary, from which it takes the counts, the widths and the common scale, then
 * appends the sections in page order to one shared string. Pictures are embedded as base64, charts
 * as inline SVG, and the style and sorting script are inline too, so the page needs no other file.
 * Text from outside goes through htmlEscaped where it is put into the markup. The helpers that
 * assemble markup insert their arguments as they stand.
 */
#include "report/html_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <tuple>

#include "settings/number_text.hpp"
#include "merovac_version.hpp"
#include "platform/safe_write.hpp"
#include "platform/utf8_path.hpp"
#include "report/csv_table.hpp"
#include "report/quality_text.hpp"
#include "report/summary.hpp"
#include "report/table_columns.hpp"
#include "report/unicode_text.hpp"

namespace merovac {
namespace {

// Takes three bytes at a time as a 24-bit group and writes it as four 6-bit digits. A last group
// of n bytes gives n + 1 digits and is filled up with '='. The single byte 0x4D makes the group
// 0x4D0000, digits 19 and 16, so the text is "TQ==".
std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = std::uint32_t(bytes[i]) << 16;
    if (n > 1) group |= std::uint32_t(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    for (std::size_t d = 0; d < 4; ++d)
      text += d <= n ? digits[(group >> (18 - 6 * d)) & 0x3F] : '=';
  }
  return text;
}

// A plain number for the sorting script: it reads its cells' data-v with a point.
std::string sortKey(double value) { return roundTripText(value); }

// The caption is for the reader, while the row's class comes from statusName. A status without a
// case of its own would be shown as "chyba".
const char* statusCaption(FileStatus status) {
  switch (status) {
    case FileStatus::Measured:
      return "změřeno";
    case FileStatus::Refused:
      return "odmítnuto";
    case FileStatus::Failed:
      break;
  }
  return "chyba";
}

// The selectors rely on names written elsewhere: the row classes are statusName's words plus
// "suspect", the bar classes are the kinds used in bars(), and data-order is set by the sorting
// script. Renaming one side alone loses the colours or the arrows without any error.
constexpr char style[] = R"(
body{font-family:sans-serif;margin:1.5em;color:#222}
h1{font-size:1.5em}h2{font-size:1.15em;margin-top:1.5em}
table{border-collapse:collapse}
th,td{border:1px solid #bbb;padding:.25em .5em;text-align:left;vertical-align:middle}
td.n{text-align:right;font-variant-numeric:tabular-nums}
#pictures th{background:#eee;cursor:pointer;user-select:none}
#pictures th[data-order=up]::after{content:" \25B2"}
#pictures th[data-order=down]::after{content:" \25BC"}
#pictures img{display:block;max-width:160px}
img.fibre-view{display:block;margin:.5em 0}
.fibre-figures{margin-bottom:.5em}
h4{font-size:1em;margin:.8em 0 .2em}
tr.suspect{background:#ffe9a8}
tr.refused,tr.failed{background:#f7c9c9}
.bar.ok{fill:#3b7dd8}.bar.suspect{fill:#e39a1c}
svg text{font-size:12px;fill:#222}
footer{margin-top:2em;color:#666;font-size:.9em}
)";

// Sorts the table by the clicked column: numbers by their data-v, other cells as text;
// empty cells last.
constexpr char sortScript[] = R"(
for (const [column, heading] of [...document.querySelectorAll('#pictures th')].entries())
  heading.addEventListener('click', () => {
    const up = heading.dataset.order !== 'up';
    for (const other of document.querySelectorAll('#pictures th')) delete other.dataset.order;
    heading.dataset.order = up ? 'up' : 'down';
    const key = row => row.cells[column].dataset.v ?? row.cells[column].textContent;
    const body = document.querySelector('#pictures tbody');
    const rows = [...body.rows].sort((a, b) => {
      const x = key(a), y = key(b);
      if (x === '' || y === '') return (x === '') - (y === '');
      const order = isNaN(x) || isNaN(y) ? x.localeCompare(y, 'cs') : x - y;
      return up ? order : -order;
    });
    body.append(...rows);
  });
)";

// Holds the state that the section methods share. Each of them appends to out_, so the order of
// the calls in html() is the order on the page.
class Page {
 public:
  Page(const ReportRun& run, const std::vector<FileReport>& reports) : run_(run), reports_(reports) {
    // The summary has to hold all the reports before it is asked for the common scale. When there
    // is none, scale_ stays empty and the page leaves out its micrometre rows and columns.
    for (const FileReport& report : reports) summary_.add(report);
    scale_ = summary_.commonScale();
  }

  std::string html() {
    // The content policy refuses everything but inline styles, inline scripts and data: images.
    // Anything added to the page has to be embedded in the same way, or the browser will not load
    // it.
    out_ += "<!DOCTYPE html>\n<html lang=\"cs\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
            "<title>Zpráva o měření vláken</title>\n<style>";
    out_ += style;
    out_ += "</style>\n</head>\n<body>\n<h1>Zpráva o měření vláken</h1>\n";
    parameters();
    counts();
    // A run of every fibre's only has no chain's widths to tell of.
    if (summary_.measured() > 0 || summary_.fibrePictures() == 0) {
      statistics();
      histogram();
    }
    fibres();
    table();
    // Which release measured: results are traced back to it.
    out_ += "<footer>Merovac <span id=\"version\">";
    out_ += versionText();
    out_ += "</span></footer>\n<script>";
    out_ += sortScript;
    out_ += "</script>\n</body>\n</html>\n";
    // Moves the text out, so html() can be called only once for a Page.
    return std::move(out_);
  }

 private:
  // Numbers with the run's separator, which may be any character the user chose.
  std::string number(double value) const {
    return htmlEscaped(roundTripText(value, run_.decimalSeparator));
  }
  // Four decimals for reading; the sort keys and the parameters use the round-trip text instead.
  std::string fixed(double value) const {
    return htmlEscaped(formatFixed(value, 4, run_.decimalSeparator));
  }
  // Depends on the same scale_ that selects the widths in histogram(), so the unit always belongs
  // to the values shown.
  const char* unit() const { return scale_ ? "µm" : "px"; }

  // All three texts go into the markup unchanged, so a caller must escape a value that may hold
  // special characters.
  void fact(const std::string& heading, const std::string& id, const std::string& value) {
    out_ += "<tr><th>" + heading + "</th><td class=\"n\" id=\"" + id + "\">" + value + "</td></tr>\n";
  }

  void parameters() {
    const Parameters& p = run_.parameters;
    out_ += "<h2>Parametry</h2>\n<table>\n";
    fact("Low-pass filter 1", "lpf1", number(p.lpf1));
    fact("Low-pass filter 2", "lpf2", number(p.lpf2));
    fact("Práh", "prah", std::to_string(p.prah));
    fact("Měřítko", "scale",
         scale_ ? htmlEscaped(chainPixelText(*scale_, run_.decimalSeparator)) + " µm/px" : "bez měřítka (šířky v px)");
    // An empty text means there is nothing to warn of, and the row is left out.
    const std::string mixed = summary_.mixedScales(run_.decimalSeparator, "bez měřítka");
    if (!mixed.empty())
      fact("Pozor", "scale-warning", "měřítka snímků se liší: " + htmlEscaped(mixed));
    out_ += "</table>\n";
  }

  void counts() {
    out_ += "<h2>Počty</h2>\n<table>\n";
    fact("Obrázků", "count-pictures", std::to_string(summary_.pictures()));
    // Pictures surveyed for every fibre are counted apart from the chain's measured ones, so both
    // are added here.
    fact("Změřeno", "count-measured", std::to_string(summary_.measured() + summary_.fibrePictures()));
    fact("z toho podezřelých", "count-suspect", std::to_string(summary_.suspect()));
    fact("Odmítnuto", "count-refused", std::to_string(summary_.refused()));
    fact("Chyba", "count-failed", std::to_string(summary_.failed()));
    out_ += "</table>\n";
  }

  void statisticsRow(const std::string& what, const std::vector<double>& widths) {
    out_ += "<tr><th>" + what + "</th><td class=\"n\">" + std::to_string(widths.size()) + "</td>";
    // Without widths there are no figures to compute; one cell spans the five columns from mean to
    // maximum.
    if (widths.empty()) {
      out_ += "<td colspan=\"5\">žádné</td></tr>\n";
      return;
    }
    const WidthStatistics s = statisticsOf(widths);
    for (double value : {s.mean, s.median}) out_ += "<td class=\"n\">" + fixed(value) + "</td>";
    // The standard deviation may be missing even when there are widths, and a dash then takes its
    // place.
    out_ += "<td class=\"n\">" + (s.standardDeviation ? fixed(*s.standardDeviation) : "–") + "</td>";
    for (double value : {s.minimum, s.maximum}) out_ += "<td class=\"n\">" + fixed(value) + "</td>";
    out_ += "</tr>\n";
  }

  void statistics() {
    out_ += "<h2>Statistika šířek</h2>\n<table id=\"statistics\">\n<tr><th></th><th>Počet</th>"
            "<th>Průměr</th><th>Medián</th><th>Směr. odchylka</th><th>Minimum</th>"
            "<th>Maximum</th></tr>\n";
    statisticsRow("Všechny změřené [px]", summary_.widths());
    statisticsRow("Jen ok [px]", summary_.okWidths());
    // These rows need one scale that holds for all the measured pictures; without it the widths
    // are given in pixels only.
    if (scale_) {
      statisticsRow("Všechny změřené [µm]", summary_.micrometreWidths());
      statisticsRow("Jen ok [µm]", summary_.okMicrometreWidths());
    }
    out_ += "</table>\n";
  }

  // One bar of a histogram: the text of its range, its widths and the ok ones among them.
  struct HistogramColumn {
    std::string range;
    // Includes the ok widths, so `ok` may never exceed it: bars() subtracts the two as unsigned
    // numbers.
    std::size_t widths = 0;
    std::size_t ok = 0;
  };
  // A text under a histogram's axis: `at` bars from its left end, on the first or second line.
  struct AxisLabel {
    double at;
    int line;
    const char* anchor;
    std::string text;
  };

  void histogram() {
    out_ += std::string("<h2>Histogram šířek [") + unit() + "]</h2>\n";
    // Both lists must be in the same unit, since the ok widths set the span into which all the
    // widths are sorted.
    const std::vector<double>& widths = scale_ ? summary_.micrometreWidths() : summary_.widths();
    const std::vector<double>& okWidths = scale_ ? summary_.okMicrometreWidths() : summary_.okWidths();
    if (widths.empty()) {
      out_ += "<p>Žádná změřená šířka.</p>\n";
      return;
    }
    widthHistogram("histogram", unit(), widths, okWidths);
  }

  // The bins span the ok widths, so that a far-off suspect width does not squeeze them into
  // one bar; the widths beyond them, all suspect, get a bar of their own at either end.
  void widthHistogram(const std::string& id, const char* unitText, const std::vector<double>& widths,
                      const std::vector<double>& okWidths) {
    // Without any ok width the span covers all the widths, and no bar beyond it can arise. The
    // list must not be empty, because its least and greatest elements are dereferenced next.
    const std::vector<double>& spanned = okWidths.empty() ? widths : okWidths;
    const auto [lowest, highest] = std::minmax_element(spanned.begin(), spanned.end());
    const double low = *lowest, high = *highest;
    // The number of bins is the square root of the number of widths, rounded up and held between 1
    // and 30: 10 widths give 4 bins, 842 or more give 30. When all the widths are equal there is
    // one bin, and the step of 1 keeps columnOf from dividing by zero.
    const std::size_t bins =
        high > low ? std::clamp<std::size_t>(std::size_t(std::ceil(std::sqrt(double(spanned.size())))), 1, 30) : 1;
    const double step = high > low ? (high - low) / double(bins) : 1.0;
    // The ranges as plain text, escaped where they are written.
    const auto plain = [&](double v) { return formatFixed(v, 4, run_.decimalSeparator); };
    std::vector<HistogramColumn> columns(bins);
    // The last range ends with `high` itself, so that rounding in the multiplication cannot print
    // an end different from the greatest width.
    for (std::size_t b = 0; b < bins; ++b)
      columns[b].range = plain(low + step * double(b)) + " – " + plain(b + 1 == bins ? high : low + step * double(b + 1));
    HistogramColumn below{"< " + plain(low)}, above{"> " + plain(high)};
    // Bins include their lower end. With low 2, high 10 and 4 bins the step is 2: a width of 5
    // gives 1.5 and goes to bin 1, while 10 gives 4 and is brought back to bin 3, the last one.
    const auto columnOf = [&](double width) -> HistogramColumn& {
      return width < low    ? below
             : width > high ? above
                            : columns[std::min(bins - 1, std::size_t((width - low) / step))];
    };
    // Counting has to finish before the outer bars are inserted: columnOf indexes `columns` by bin
    // number, and a bar put in front would shift them all. The outer bars are also copied on
    // insertion, so later counts would not reach them.
    for (double width : widths) ++columnOf(width).widths;
    for (double width : okWidths) ++columnOf(width).ok;
    const bool hasBelow = below.widths > 0;
    const bool hasAbove = above.widths > 0;
    if (hasBelow) columns.insert(columns.begin(), below);
    if (hasAbove) columns.push_back(above);
    // The ends of the bins' span under the axis, the bars beyond it named below them.
    const double spanStart = hasBelow ? 1.0 : 0.0;
    std::vector<AxisLabel> labels{{spanStart, 1, "start", fixed(low)},
                                  {spanStart + double(bins), 1, "end", fixed(high)}};
    // Half a bar in from either end is the middle of the outer bar. These texts go on the second
    // line, where they don't run into the labels of the span.
    if (hasBelow) labels.push_back({0.5, 2, "middle", htmlEscaped(below.range)});
    if (hasAbove) labels.push_back({double(columns.size()) - 0.5, 2, "middle", htmlEscaped(above.range)});
    bars(id, unitText, columns, labels);
  }

  // Ok segments per 10 degrees of orientation, 0 to 180.
  void orientationHistogram(const std::string& id, const std::vector<FibreSegment>& segments) {
    // The qualification is needed: inside the class the plain name finds this method and hides the
    // free function. Bin 3, for example, is labelled "30 – 40".
    const std::array<int, OrientationBins> counts = merovac::orientationHistogram(segments);
    std::vector<HistogramColumn> columns;
    // Only ok segments are counted, so both counts are equal and no suspect part is drawn.
    for (std::size_t k = 0; k < counts.size(); ++k)
      columns.push_back({std::to_string(10 * k) + " – " + std::to_string(10 * k + 10), std::size_t(counts[k]),
                         std::size_t(counts[k])});
    bars(id, "°", columns,
         {{0.0, 1, "start", "0"}, {double(OrientationBins) / 2, 1, "middle", "90"},
          {double(OrientationBins), 1, "end", "180"}});
  }

  // The bars as an inline SVG, each bar's ok and suspect counts stacked; a bar's data-count
  // holds its count.
  void bars(const std::string& id, const char* unitText, const std::vector<HistogramColumn>& columns,
            const std::vector<AxisLabel>& labels) {
    // Starts at 1 so that a histogram whose counts are all zero doesn't divide by zero when
    // scaled.
    std::size_t tallest = 1;
    for (const HistogramColumn& column : columns) tallest = std::max(tallest, column.widths);
    constexpr int width = 720, height = 250, left = 40, right = 10, bottom = 36, top = 10;
    // The margins leave 670 by 204 units for the bars, so four columns are 167.5 wide each.
    // `columns` must not be empty.
    const double barWidth = double(width - left - right) / double(columns.size());
    const double perPicture = double(height - bottom - top) / double(tallest);
    const double base = double(height - bottom);
    // SVG needs a decimal point, whatever separator the run uses.
    const auto coordinate = [](double v) { return formatFixed(v, 4, "."); };
    // The content is written as it is, so labels come here already escaped.
    const auto text = [&](double x, double y, const char* anchor, const std::string& content) {
      out_ += "<text x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) + "\" text-anchor=\"" + anchor +
              "\">" + content + "</text>\n";
    };
    out_ += "<svg id=\"" + id + "\" width=\"" + std::to_string(width) + "\" height=\"" +
            std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
            std::to_string(height) + "\" role=\"img\">\n";
    out_ += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + coordinate(base) + "\" x2=\"" +
            std::to_string(width - right) + "\" y2=\"" + coordinate(base) + "\" stroke=\"#222\"/>\n";
    // The greatest count, level with the top of the tallest bar, is the only mark on the vertical
    // axis.
    text(left - 6, top + 10, "end", std::to_string(tallest));
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const HistogramColumn& column = columns[c];
      const double x = left + barWidth * double(c);
      out_ += "<g class=\"bin\"><title>" + htmlEscaped(column.range) + " " + unitText + ": " +
              std::to_string(column.widths) + "</title>";
      // y grows downwards in SVG, so each part is stacked by moving y up before it is drawn. With
      // a tallest count of 4 a width takes 51 units: 3 ok ones reach from 214 up to 61, and 1
      // suspect one from there to 10.
      double y = base;
      for (const auto& [count, kind] : {std::pair{column.ok, "ok"}, {column.widths - column.ok, "suspect"}}) {
        if (count == 0) continue;
        const double h = perPicture * double(count);
        y -= h;
        // One unit is left free on either side of a bar, but the bar itself never gets thinner
        // than one unit.
        out_ += "<rect class=\"bar " + std::string(kind) + "\" data-count=\"" + std::to_string(count) +
                "\" x=\"" + coordinate(x + 1) + "\" y=\"" + coordinate(y) + "\" width=\"" +
                coordinate(std::max(1.0, barWidth - 2)) + "\" height=\"" + coordinate(h) + "\"/>";
      }
      out_ += "</g>\n";
    }
    for (const AxisLabel& label : labels)
      text(left + barWidth * label.at, base + 14 * label.line, label.anchor, label.text);
    out_ += "</svg>\n";
  }

  // Every fibre's figures, histograms and, per picture, the thumbnail with its segments.
  void fibres() {
    if (summary_.fibrePictures() == 0) return;
    out_ += "<h2 id=\"fibres\">Všechna vlákna</h2>\n<p>Šířky úseků v px. Vlákna se dělí v místech, kde se "
            "kříží nebo dotýkají, na úseky; úsek končí kousek před každým takovým místem a před okrajem "
            "snímku, protože tam šířka vlákna není definována. Statistika a histogramy počítají jen ok "
            "úseky (histogram šířek ukazuje i podezřelé).</p>\n<h3>Celý běh</h3>\n";
    // The suffix "run" cannot clash with the ids of the pictures' sections, which end in a number.
    fibreFigures("fibres-run", summary_.segments());
    // The section's number is the report's index in the whole run, skipped reports included. The
    // rows of the pictures' table link to it by the same index, so the two must be counted alike.
    for (std::size_t k = 0; k < reports_.size(); ++k) {
      const FileReport& r = reports_[k];
      if (r.status != FileStatus::Measured || !r.fibres) continue;
      out_ += "<section class=\"fibre-picture\" id=\"fibres-" + std::to_string(k) + "\">\n<h3 title=\"" +
              htmlEscaped(r.path) + "\">" + htmlEscaped(utf8FromPath(pathFromUtf8(r.path).filename())) + "</h3>\n";
      out_ += "<p>Vlákna " + htmlEscaped(polarityText(r.fibres->polarity)) + "; zeleně ok úseky, oranžově podezřelé.</p>\n";
      if (!r.thumbnailPng.empty())
        out_ += "<img class=\"fibre-view\" alt=\"\" src=\"data:image/png;base64," + base64(r.thumbnailPng) + "\">\n";
      fibreFigures("fibres-" + std::to_string(k), r.fibres->segments);
      out_ += "</section>\n";
    }
  }

  // The segments' counts, the ok widths' statistics each counted once and weighted by length,
  // the order parameter, and the histograms of width and orientation; ids start with `id`.
  void fibreFigures(const std::string& id, const std::vector<FibreSegment>& segments) {
    const FibreWidthStatistics plain = fibreWidthStatistics(segments, false);
    out_ += "<table class=\"fibre-figures\" id=\"" + id + "-figures\">\n<tr><th></th><th>Počet</th><th>Průměr</th>"
            "<th>Směr. odchylka</th><th>Medián</th><th>5. percentil</th><th>95. percentil</th></tr>\n";
    out_ += "<tr><th>Úseků celkem</th><td class=\"n\" data-name=\"segments\">" + std::to_string(segments.size()) +
            "</td><td colspan=\"5\"></td></tr>\n";
    // The same row is written twice, from the statistics with each segment counted once and from
    // those weighted by length. data-name tells the two apart.
    for (const auto& [what, name, s] : {std::tuple{"Ok úseky [px]", "plain", plain},
                                        {"Ok úseky vážené délkou [px]", "weighted", fibreWidthStatistics(segments, true)}}) {
      out_ += std::string("<tr data-name=\"") + name + "\"><th>" + what + "</th><td class=\"n\">" +
              std::to_string(s.count) + "</td>";
      if (s.count == 0)
        out_ += "<td colspan=\"5\">žádné</td>";
      else
        for (double v : {s.mean, s.sd, s.median, s.p5, s.p95}) out_ += "<td class=\"n\">" + fixed(v) + "</td>";
      out_ += "</tr>\n";
    }
    out_ += "<tr><th>Parametr uspořádání S</th><td class=\"n\" colspan=\"6\" data-name=\"order\">" +
            fixed(orderParameter(segments)) + "</td></tr>\n</table>\n";
    std::vector<double> widths, okWidths;
    for (const FibreSegment& s : segments) {
      // A segment without a measured group has no width to place in the histogram, though it is
      // still counted in the total above.
      if (s.measuredGroups == 0) continue;
      widths.push_back(s.widthPx);
      if (s.ok()) okWidths.push_back(s.widthPx);
    }
    out_ += "<h4>Histogram šířek úseků [px]</h4>\n";
    if (widths.empty())
      out_ += "<p>Žádný změřený úsek.</p>\n";
    else
      widthHistogram(id + "-widths", "px", widths, okWidths);
    out_ += "<h4>Histogram orientace ok úseků [°]</h4>\n";
    orientationHistogram(id + "-orientations", segments);
  }

  // A numeric cell gets data-v even when it is empty, which the script reads as an empty key and
  // sorts last. Other cells without a sort value are sorted by their text. Both arguments are
  // inserted unescaped.
  static std::string cell(const std::string& content, const std::string& sortValue = {},
                          bool numeric = false) {
    std::string td = "<td";
    if (numeric) td += " class=\"n\"";
    if (!sortValue.empty() || numeric) td += " data-v=\"" + sortValue + "\"";
    return td + ">" + content + "</td>";
  }

  void table() {
    // A default FitQuality serves only to list the figures' names for the headings. Every row has
    // to give as many figures in the same order, since the sorting script pairs headings and cells
    // by position.
    const auto figureNames = qualityFigures(FitQuality{});
    out_ += "<h2>Obrázky</h2>\n<table id=\"pictures\">\n<thead><tr><th>Náhled</th><th>Soubor</th>"
            "<th>Stav</th><th>Šířka [px]</th>";
    // This column also depends on scale_ in row() and emptyChainCells(); the three conditions must
    // agree or the cells slip out of their columns.
    if (scale_) out_ += "<th>Šířka [µm]</th>";
    out_ += "<th>± 95 % [px]</th><th>Z okrajů [px]</th><th>Šířka podél vlákna</th>";
    for (const QualityFigure& figure : figureNames)
      out_ += "<th>" + htmlEscaped(columnHeading(tableColumn(figure.name))) + "</th>";
    out_ += "<th>Posouzení</th><th>Zpráva</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < reports_.size(); ++i) row(i, reports_[i], figureNames.size());
    out_ += "</tbody>\n</table>\n";
  }

  // Writes one table row in one of three forms: a picture without a measurement gets empty figures
  // and its reasons, a surveyed one goes on to fibreRow, and a chain measurement fills all the
  // cells. Each form has to close the row and give as many cells as there are headings.
  void row(std::size_t index, const FileReport& r, std::size_t figureCount) {
    const bool measured = r.status == FileStatus::Measured;
    // The verdict is asked only for the chain's own measurements; a surveyed picture has a verdict
    // for each segment instead.
    const bool suspect = measured && !r.fibres && !verdictIsOk(r);
    out_ += std::string("<tr class=\"") + statusName(r.status) + (suspect ? " suspect" : "") + "\">";
    // Every fibre's picture shows once, larger, in its section.
    const std::string thumbnail =
        measured && r.fibres ? "<a href=\"#fibres-" + std::to_string(index) + "\">úseky</a>"
        : r.thumbnailPng.empty() ? ""
                                 : "<img alt=\"\" src=\"data:image/png;base64," + base64(r.thumbnailPng) + "\">";
    // The index is the sort key, so a click on the thumbnails' heading brings back the order of
    // the run.
    out_ += cell(thumbnail, std::to_string(index));
    out_ += "<td title=\"" + htmlEscaped(r.path) + "\">" +
            htmlEscaped(utf8FromPath(pathFromUtf8(r.path).filename())) + "</td>";
    out_ += cell(statusCaption(r.status));
    if (!measured) {
      emptyChainCells(figureCount);
      // Reasons can contain file names or messages from elsewhere, so the text is escaped after
      // the advice has been joined to it.
      out_ += cell("") + cell(htmlEscaped(withAdvice(reasonsText(r), r))) + "</tr>\n";
      return;
    }
    if (r.fibres) {
      fibreRow(index, *r.fibres, figureCount);
      return;
    }
    const Measurement& m = r.measurement;
    // The cell shows four decimals but sorts by the full value, so two widths that look the same
    // still come in the right order.
    out_ += cell(fixed(m.width), sortKey(m.width), true);
    if (scale_) {
      const double micrometres = widthMicrometres(r).value_or(0.0);
      out_ += cell(fixed(micrometres), sortKey(micrometres), true);
    }
    // A missing figure becomes an empty numeric cell rather than a zero, and so sorts last in both
    // directions.
    const auto figure = [&](std::optional<double> value) {
      return value ? cell(fixed(*value), sortKey(*value), true) : cell("", "", true);
    };
    out_ += figure(widthUncertaintyPx(r));
    // A report read from a table carries its edge width with it; otherwise the width comes from
    // the edge measurement, if that succeeded.
    out_ += figure(r.fromTable ? r.fromTable->edgeWidthPx
                   : m.edges.measured ? std::optional(m.edges.widthPx) : std::nullopt);
    out_ += cell(alongFibrePlot(m.edges));
    for (const QualityFigure& figure : qualityFigures(m.quality))
      out_ += cell(fixed(figure.value), sortKey(figure.value), true);
    out_ += cell(suspect ? "podezřelá" : "ok");
    // For a report read from a table the stored reasons are shown; otherwise the explanation is
    // made anew from the measurement, with the run's separator.
    const std::string message =
        r.fromTable ? reasonsText(r) : qualityExplanation(m, run_.decimalSeparator);
    out_ += cell(htmlEscaped(withAdvice(message, r))) + "</tr>\n";
  }

  // The width, its figures and the plot along the fibre, left empty.
  void emptyChainCells(std::size_t figureCount) {
    out_ += cell("", "", true);
    if (scale_) out_ += cell("", "", true);
    out_ += cell("", "", true) + cell("", "", true) + cell("");
    for (std::size_t f = 0; f < figureCount; ++f) out_ += cell("", "", true);
  }

  // The chain's cells left empty; the message counts the segments.
  void fibreRow(std::size_t index, const FibreSurvey& survey, std::size_t figureCount) {
    emptyChainCells(figureCount);
    const FibreWidthStatistics plain = fibreWidthStatistics(survey.segments, false);
    std::string message = "úseků " + std::to_string(survey.segments.size()) + " (ok: " + std::to_string(plain.count) + ")";
    if (plain.count > 0) message += ", průměrná šířka ok úseků " + fixed(plain.mean) + " px";
    // The link leads to the picture's section, whose id is made from the same index. The message
    // holds only fixed words and numbers, the mean already escaped by fixed().
    out_ += cell("") + cell("<a href=\"#fibres-" + std::to_string(index) + "\">" + message + "</a>") + "</tr>\n";
  }

  std::string withAdvice(const std::string& message, const FileReport& r) const {
    return r.advice ? message + ". " + adviceSentence(*r.advice, run_.decimalSeparator) : message;
  }

  // The groups' widths along the fibre as a small line, its height spanning the median
  // +- max(3 spreads, 0.5 px); widths beyond sit at its edge.
  std::string alongFibrePlot(const EdgeMeasurement& e) const {
    // A line needs at least two points; with fewer the cell stays empty.
    if (e.alongFibre.size() < 2) return "";
    constexpr double width = 120, height = 28;
    // The lower limit of 0.5 px keeps small noise from filling the whole height, and avoids
    // dividing by zero when the spread is zero.
    const double reach = std::max(3.0 * e.widthSdPx, 0.5);
    const double first = e.alongFibre.front().x, last = e.alongFibre.back().x;
    const auto coordinate = [](double v) { return formatFixed(v, 4, "."); };
    std::string points;
    for (const ColumnWidth& c : e.alongFibre) {
      // The first and last groups mark the ends of the plot, which supposes that the groups are
      // ordered by x. If both have the same x, all the points are put at 0.
      const double x = last > first ? (double(c.x) - first) / (last - first) * width : 0.0;
      // The middle is at 14 and a full share moves the point by 13, so the line stays between 1
      // and 27. With a median of 10 and a reach of 0.5, a width of 10.25 has share 0.5 and is
      // drawn at 7.5.
      const double share = std::clamp((double(c.widthPx) - e.widthPx) / reach, -1.0, 1.0);
      points += coordinate(x) + "," + coordinate(height / 2 - share * (height / 2 - 1)) + " ";
    }
    return "<svg class=\"along\" width=\"120\" height=\"28\" viewBox=\"0 0 120 28\" role=\"img\"><title>" +
           fixed(e.widthPx - reach) + " – " + fixed(e.widthPx + reach) +
           " px</title><line x1=\"0\" y1=\"14\" x2=\"120\" y2=\"14\" stroke=\"#bbb\"/><polyline fill=\"none\" "
           "stroke=\"#3b7dd8\" points=\"" + points + "\"/></svg>";
  }

  // Both are references, so the run and the reports must outlive the page.
  const ReportRun& run_;
  const std::vector<FileReport>& reports_;
  RunSummary summary_;
  // Micrometres per chain pixel when every measured picture has the same.
  std::optional<ChainPixel> scale_;
  std::string out_;
};

}  // namespace

// Goes through the text one UTF-8 character at a time. The five characters special to HTML become
// entities, which makes the result usable in element text and in quoted attributes alike. Control
// and bidirectional control characters are replaced, except tab and line feed.
std::string htmlEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  while (!text.empty()) {
    const auto [length, code] = firstUtf8Character(text);
    const char c = text[0];
    if (length == 0 || (code < 0x20 && c != '\t' && c != '\n') || code == 0x7F ||
        isC1Control(code) || isBidiControl(code)) {
      // The UTF-8 bytes of U+FFFD, the replacement character.
      escaped += "\xEF\xBF\xBD";
      // Where no character can be read the length is 0; skipping one byte then keeps the loop
      // moving, and reading resumes at the next byte.
      text.remove_prefix(length == 0 ? 1 : length);
      continue;
    }
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      // Copies the whole character. The first byte of a longer one is never equal to an ASCII case
      // above.
      default: escaped.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return escaped;
}

std::string reportHtml(const ReportRun& run, const std::vector<FileReport>& reports) {
  return Page(run, reports).html();
}

void writeReportFile(const std::string& path, const ReportRun& run,
                     const std::vector<FileReport>& reports) {
  // The page is complete before writing starts, so an exception while it is being built leaves the
  // file at `path` untouched.
  writeFileText(path, reportHtml(run, reports));
}

}  // namespace merovac
