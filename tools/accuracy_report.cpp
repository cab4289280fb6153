// The accuracy study's report: docs/accuracy.md and its plot accuracy.svg.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>

#include "advice/advice.hpp"
#include "platform/safe_write.hpp"
#include "quality/edge_measurement.hpp"
#include "tools/accuracy_study.hpp"
#include "tools/independent_fibre.hpp"

namespace merovac::study {
namespace {

namespace fs = std::filesystem;
using samples::FibreLayout;

// Off by more than this, a width is wrong; within RightWithin, it is right.
constexpr double WrongBeyond = 2.0;
// An error above 0.5 px and up to 2 px is neither right nor wrong; Tally counts it as between, so
// the right and wrong counts need not add up to the measured ones.
constexpr double RightWithin = 0.5;

// snprintf writes at most 63 characters and the terminator, so a longer number is cut instead of
// running past the buffer. fixed(2.0, 0) gives "2" and fixed(0.5, 1) gives "0.5".
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string percent(int part, int whole) {
  return whole == 0 ? "–" : fixed(100.0 * part / whole, 1) + " %";
}

// The stream's default format drops trailing zeros, so a filter value of 4.0 reads "LPF1 4". The
// same name heads sections and labels table rows.
std::string setName(const Parameters& set) {
  std::ostringstream name;
  name << "LPF1 " << set.lpf1 << ", LPF2 " << set.lpf2 << ", threshold " << set.prah;
  return name.str();
}

// The q-quantile of `values` (nearest rank); 0 without any.
double quantileOf(std::vector<double> values, double q) {
  // Callers pass empty lists for bands and kinds without a measured width, and the rank below
  // would then index an empty vector. Where 0 could be mistaken for a real figure, the caller has
  // to test for emptiness first.
  if (values.empty()) return 0.0;
  // The vector was passed by value, so sorting leaves the caller's list in the order in which the
  // trials were added.
  std::sort(values.begin(), values.end());
  // The rank counts from 1. Ten values at q = 0.95 give ceil(9.5) = 10, the largest; four values
  // at q = 0.5 give rank 2, the lower of the two middle ones. Nothing is interpolated, so the
  // result is one of the values.
  const std::size_t rank = std::size_t(std::ceil(q * double(values.size())));
  // The clamp keeps the rank usable at the ends: q = 0 would give rank 0 and, after the
  // subtraction, an index before the first element.
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// The outcomes of one parameter set over some of the fibres.
struct Tally {
  // Counts each trial added, with or without a width, which makes it the denominator of the
  // measured share.
  int fibres = 0;
  int measured = 0;
  // The measured widths that are not suspect. It is the denominator of the coverage, so `covered`
  // must be raised for ok widths alone.
  int ok = 0;
  // One entry per measured width, suspect ones included, so the error quantiles describe what the
  // chain measures before the verdict sorts it.
  std::vector<double> errors;
  // The counts of wrong, right and between split the measured widths without overlap: their sum is
  // `measured`. The Suspect twin of each counts the part that the verdict flags.
  int wrong = 0, wrongSuspect = 0;
  int right = 0, rightSuspect = 0;
  int between = 0, betweenSuspect = 0;
  // These cut across the three groups above: within2 holds the right widths as well as those
  // between, wrongOk is wrong minus wrongSuspect, and covered looks at ok widths.
  int within2 = 0, wrongOk = 0, covered = 0;
  // The ok widths' uncertainties and errors: how sharp the uncertainty is.
  std::vector<double> okUncertainties, okErrors;
  // The program's advice for the suspect or refused pictures.
  int advised = 0, advisedRight = 0, advisedWrong = 0;

  // Books one trial. The advice is counted before the test for a width, because a refused picture
  // has no width of its own but can still have advice.
  void add(const Trial& t) {
    ++fibres;
    if (t.advice) {
      ++advised;
      // A comparison adds 0 or 1. Advice that is off by 1 px raises neither counter, so
      // advisedRight and advisedWrong can together stay below advised.
      advisedRight += t.adviceError <= RightWithin;
      advisedWrong += t.adviceError > WrongBeyond;
    }
    // From here on the error and the measurement are read, and both belong to trials that gave a
    // width. A refused picture counts in `fibres` and, if it has any, in the advice figures.
    if (!t.measured) return;
    ++measured;
    errors.push_back(t.error);
    // Any verdict other than Suspect counts as ok in this tally.
    const bool suspect = verdictOf(t.measurement) == Verdict::Suspect;
    ok += suspect ? 0 : 1;
    within2 += t.error <= WrongBeyond;
    wrongOk += t.error > WrongBeyond && !suspect;
    // An ok width without an uncertainty counts as not covered and still adds its error. okErrors
    // therefore has `ok` entries, while okUncertainties can be shorter.
    if (!suspect) {
      const std::optional<WidthUncertainty> u = uncertaintyOf(t.measurement);
      // The optional is tested first, so its value is read only when there is one. An error equal
      // to the expanded uncertainty still counts as covered.
      covered += u && t.error <= u->expandedPx;
      if (u) okUncertainties.push_back(u->expandedPx);
      okErrors.push_back(t.error);
    }
    // Exactly 2 px is not yet wrong and exactly 0.5 px is still right, in line with the <= and >
    // used for within2, wrongOk and the advice counts above.
    if (t.error > WrongBeyond) {
      ++wrong;
      wrongSuspect += suspect;
    } else if (t.error <= RightWithin) {
      ++right;
      rightSuspect += suspect;
    } else {
      ++between;
      betweenSuspect += suspect;
    }
  }
  // quantile(1.0) gives the largest error, since the rank is then the number of errors. The list
  // is copied and sorted on each call.
  double quantile(double q) const { return quantileOf(errors, q); }
  double medianOkUncertainty() const { return quantileOf(okUncertainties, 0.5); }
  double okErrorP95() const { return quantileOf(okErrors, 0.95); }
};

using FibreFilter = std::function<bool(const FibreLayout&)>;

// Adds up the trials of one parameter set. An empty `keep` and an empty `category` each mean no
// restriction; given both, a fibre must pass both. `set` is the index into the list of parameter
// sets that the run was measured with.
Tally tally(const StudyRun& run, std::size_t set, const FibreFilter& keep = nullptr,
            std::optional<Category> category = std::nullopt) {
  Tally t;
  // fibres, categories and trials are parallel: index i means the same picture in all three, and
  // trials[i] holds one trial per set.
  for (std::size_t i = 0; i < run.fibres.size(); ++i)
    if ((!keep || keep(run.fibres[i])) && (!category || run.categories[i] == *category))
      t.add(run.trials[i][set]);
  return t;
}

// Ranges of a drawing parameter for the tables and the plot.
struct Band {
  // The filters below take a band as half open: low belongs to it, high to the next one. Noise 3
  // thus counts in 3–6 and not in 0–3, and no fibre is counted in two neighbouring bands.
  double low, high;
  std::string label() const { return fixed(low, 0) + "–" + fixed(high, 0); }
  // The x position at which the plot puts the band's figure, for example 4.5 for the band from 3
  // to 6.
  double middle() const { return (low + high) / 2; }
};
// Each band must start where the one before ends, in rising order: bandEnds takes just the upper
// ends as ticks, and the plot joins the points in this order.
const std::vector<Band> noiseBands{{0, 3}, {3, 6}, {6, 9}, {9, 12}, {12, 15}};
const std::vector<Band> blurBands{{0, 1}, {1, 2}, {2, 3}, {3, 4}};

// The band is captured by value, so the filter stays valid after the argument is gone. With blurIn
// it shares a signature that lets the table and the plot take either one as a plain function
// pointer.
FibreFilter noiseIn(Band band) {
  return [band](const FibreLayout& f) { return f.noise >= band.low && f.noise < band.high; };
}
FibreFilter blurIn(Band band) {
  return [band](const FibreLayout& f) { return f.edgeBlur >= band.low && f.edgeBlur < band.high; };
}

// The sets of the first low-pass filter's series: those sharing the first set's LPF2 and
// threshold.
std::vector<std::size_t> lpf1Series(const std::vector<Parameters>& sets) {
  // Holds indices into `sets`, not filter values, because the trials are looked up by index. The
  // first set matches itself, so the series starts with 0 whenever there are sets; with none the
  // loop does not run and sets[0] is not read.
  std::vector<std::size_t> series;
  for (std::size_t s = 0; s < sets.size(); ++s)
    if (sets[s].lpf2 == sets[0].lpf2 && sets[s].prah == sets[0].prah) series.push_back(s);
  return series;
}

// ---- The plot ----

const char* const colours[] = {"#1b9e77", "#d95f02", "#7570b3", "#e7298a",
                               "#66a61e", "#e6ab02", "#a6761d", "#666666"};

// One line of a panel. The points are in the data's own units and drawPanel turns them into
// picture coordinates; they are joined in the order given, so x should rise.
struct Series {
  std::string colour;
  bool dashed = false;
  std::vector<std::pair<double, double>> points;
};

// What drawPanel needs for one diagram. plot() fills it by position, so a field that is added or
// moved changes what each value in those braces means.
struct Panel {
  std::string title, xLabel, yLabel;
  std::vector<double> xTicks;  // the first and last are the axis' ends
  // The two must differ, as the scale divides by their distance, and on a logarithmic axis both
  // must be above 0.
  double yLow, yHigh;
  bool logY = false;
  std::vector<double> yTicks;
  std::vector<Series> series;
};

// n adjoining bands give n + 1 ticks: the blur bands give 0, 1, 2, 3, 4. The list must not be
// empty, since the first tick is the first band's lower end.
std::vector<double> bandEnds(const std::vector<Band>& bands) {
  std::vector<double> ends{bands.front().low};
  for (const Band& band : bands) ends.push_back(band.high);
  return ends;
}

// The panel's outer size in SVG units. Margin is the room left of the frame and below it, where
// the tick labels and axis names go.
constexpr int PanelWidth = 330, PanelHeight = 250, Margin = 55;

// Draws one panel with its upper left corner at (left, top). The order matters, as SVG paints
// later elements over earlier ones: frame and grid come first, so the curves lie on top.
void drawPanel(std::ostringstream& svg, const Panel& p, int left, int top) {
  // The frame inside the panel: 330 - 55 - 10 = 265 wide and 250 - 55 - 25 = 170 high. The 10 is
  // the gap on the right, the 25 the room for the title.
  const double w = PanelWidth - Margin - 10, h = PanelHeight - Margin - 25;
  const double x0 = left + Margin, y0 = top + 25;
  const double xLow = p.xTicks.front(), xHigh = p.xTicks.back();
  // Linear from the first to the last tick. With ticks 0 to 15, x = 7.5 lands in the middle of the
  // frame. Two equal end ticks would divide by zero.
  const auto X = [&](double x) { return x0 + (x - xLow) / (xHigh - xLow) * w; };
  // t is the height within the axis, 0 at the bottom and 1 at the top. On the log axis from 0.001
  // to 1000 an error of 1 gives 3 / 6 = 0.5, the middle. There y is first raised to yLow, because
  // an error of 0 has no logarithm; it is drawn on the bottom line.
  const auto Y = [&](double y) {
    const double t = p.logY ? (std::log10(std::max(y, p.yLow)) - std::log10(p.yLow)) /
                                  (std::log10(p.yHigh) - std::log10(p.yLow))
                            : (std::clamp(y, p.yLow, p.yHigh) - p.yLow) / (p.yHigh - p.yLow);
    // SVG's y grows downwards, so the height is taken off the frame's lower edge.
    return y0 + h - t * h;
  };
  svg << "<text x='" << x0 + w / 2 << "' y='" << top + 15
      << "' text-anchor='middle' font-weight='bold'>" << p.title << "</text>\n";
  svg << "<rect x='" << x0 << "' y='" << y0 << "' width='" << w << "' height='" << h
      << "' fill='none' stroke='#444'/>\n";
  // A grey line across the frame for each y tick. The labels end 4 units left of the frame, and 4
  // more units downwards bring their baseline to about the middle of the line.
  for (const double tick : p.yTicks) {
    svg << "<line x1='" << x0 << "' x2='" << x0 + w << "' y1='" << Y(tick) << "' y2='" << Y(tick)
        << "' stroke='#ddd'/>\n";
    // A stream of its own writes the tick in default format, 0.001 or 1000, whatever precision the
    // drawing's stream is set to.
    std::ostringstream label;
    label << tick;
    svg << "<text x='" << x0 - 4 << "' y='" << Y(tick) + 4 << "' text-anchor='end'>" << label.str()
        << "</text>\n";
  }
  // The x ticks get labels alone, without lines. They are the bands' ends, while the points sit at
  // the bands' middles.
  for (const double x : p.xTicks) {
    svg << "<text x='" << X(x) << "' y='" << y0 + h + 15 << "' text-anchor='middle'>" << x
        << "</text>\n";
  }
  svg << "<text x='" << x0 + w / 2 << "' y='" << y0 + h + 32 << "' text-anchor='middle'>"
      << p.xLabel << "</text>\n";
  // The text is moved to its place first and then turned about that point, so it reads upwards and
  // is centred on the frame's height.
  svg << "<text transform='translate(" << left + 14 << ' ' << y0 + h / 2
      << ") rotate(-90)' text-anchor='middle'>" << p.yLabel << "</text>\n";
  for (const Series& s : p.series) {
    // A series can be empty when none of its bands had a measured width; there is then no line to
    // draw.
    if (s.points.empty()) continue;
    svg << "<polyline fill='none' stroke-width='2' stroke='" << s.colour << "'"
        << (s.dashed ? " stroke-dasharray='5 3'" : "") << " points='";
    // Each pair becomes "x,y " in the polyline's list of points. The trailing space is allowed
    // there.
    for (const auto& [x, y] : s.points) svg << X(x) << ',' << Y(y) << ' ';
    svg << "'/>\n";
    // The dots show where the figures are, and they keep a series of one point visible, which a
    // polyline alone would not draw.
    for (const auto& [x, y] : s.points)
      svg << "<circle r='2.5' fill='" << s.colour << "' cx='" << X(x) << "' cy='" << Y(y)
          << "'/>\n";
  }
}

// Builds the whole SVG as text: two error panels and one of shares, side by side above a legend.
// All of them use the plain pictures and the sets of the LPF1 series, so one colour means the same
// LPF1 throughout.
std::string plot(const std::vector<Parameters>& sets, const StudyRun& study) {
  const std::vector<std::size_t> series = lpf1Series(sets);
  // Both error panels differ just in title, bands and filter. `in` turns a band into the filter
  // that picks its fibres, noiseIn for the one and blurIn for the other.
  const auto errorPanel = [&](const std::string& title, const std::string& xLabel,
                              const std::vector<Band>& bands, FibreFilter (*in)(Band)) {
    // The axis runs over six decades, from 0.001 to 1000 px, because the median of good widths and
    // the errors of failed ones lie too far apart for a linear scale.
    Panel p{title,
            xLabel,
            "|error| in px (log)",
            bandEnds(bands),
            1e-3,
            1e3,
            true,
            {1e-3, 1e-2, 1e-1, 1, 10, 100, 1000},
            {}};
    for (std::size_t k = 0; k < series.size(); ++k) {
      // A solid and a dashed line per set share one colour. The remainder reuses the colours from
      // the ninth set on instead of reading past the array.
      Series median{colours[k % std::size(colours)], false, {}};
      Series high{colours[k % std::size(colours)], true, {}};
      for (const Band& band : bands) {
        const Tally t = tally(study, series[k], in(band), Category::Plain);
        // A band without a measured width is left out. Its quantile would be 0, which the log axis
        // would draw at the bottom as if the errors were tiny; the line joins the neighbouring
        // bands instead.
        if (t.errors.empty()) continue;
        median.points.push_back({band.middle(), t.quantile(0.5)});
        high.points.push_back({band.middle(), t.quantile(0.95)});
      }
      p.series.push_back(median);
      p.series.push_back(high);
    }
    return p;
  };
  const Panel byNoise =
      errorPanel("Error against noise", "noise σ (grey levels)", noiseBands, noiseIn);
  const Panel byBlur = errorPanel("Error against edge blur", "edge blur (px)", blurBands, blurIn);
  // Shares need no logarithm: the axis is linear from 0 to 100 %, and values outside it would be
  // clamped to the frame.
  Panel share{"Measured share",
              "noise σ (grey levels)",
              "pictures (%)",
              bandEnds(noiseBands),
              0,
              100,
              false,
              {0, 20, 40, 60, 80, 100},
              {}};
  for (std::size_t k = 0; k < series.size(); ++k) {
    Series measured{colours[k % std::size(colours)], false, {}};
    Series ok{colours[k % std::size(colours)], true, {}};
    for (const Band& band : noiseBands) {
      const Tally t = tally(study, series[k], noiseIn(band), Category::Plain);
      // The divisor is at least 1, so a band without fibres is drawn at 0 % instead of dividing by
      // zero. With 45 of 60 measured the point is at 75.
      measured.points.push_back({band.middle(), 100.0 * t.measured / std::max(t.fibres, 1)});
      // The share is of all fibres in the band, not of the measured ones, so the dashed line
      // cannot rise above the solid one and the gap between them is the suspect share.
      ok.points.push_back({band.middle(), 100.0 * t.ok / std::max(t.fibres, 1)});
    }
    share.series.push_back(measured);
    share.series.push_back(ok);
  }

  // Three panels make 990 units of width; the 30 added to the height hold the legend's single row.
  const int width = 3 * PanelWidth, height = PanelHeight + 30;
  std::ostringstream svg;
  svg.precision(6);
  svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << width << "' height='" << height
      << "' viewBox='0 0 " << width << ' ' << height
      << "' font-family='sans-serif' font-size='11'>\n<rect width='100%' height='100%' "
         "fill='white'/>\n";
  // The second argument pair is each panel's corner: the panels stand at x = 0, 330 and 660, all
  // at the top.
  drawPanel(svg, byNoise, 0, 0);
  drawPanel(svg, byBlur, PanelWidth, 0);
  drawPanel(svg, share, 2 * PanelWidth, 0);
  // The legend: one colour per LPF1, the line's dash for the figure.
  double x = 10;
  // With a panel height of 250 the legend's line is at y = 260, below the panels and inside the
  // 280 units of the picture.
  const double y = PanelHeight + 10;
  // Entry k takes the same colour index as in the panels above; changing one of them without the
  // other would label the curves wrongly.
  for (std::size_t k = 0; k < series.size(); ++k) {
    svg << "<line x1='" << x << "' x2='" << x + 20 << "' y1='" << y << "' y2='" << y
        << "' stroke-width='2' stroke='" << colours[k % std::size(colours)] << "'/>\n";
    svg << "<text x='" << x + 24 << "' y='" << y + 4 << "'>LPF1 " << sets[series[k]].lpf1
        << "</text>\n";
    // Each entry takes 80 units: a line of 20, a gap of 4 and the text. Afterwards x is where the
    // note on solid and dashed lines can start.
    x += 80;
  }
  svg << "<text x='" << x + 10 << "' y='" << y + 4
      << "'>solid: median error, measured share; dashed: 95th percentile, share measured and ok"
      << "</text>\n</svg>\n";
  return svg.str();
}

// ---- The page ----

void resultTable(std::ostringstream& md, const std::vector<Parameters>& sets,
                 const StudyRun& run) {
  // One row per parameter set over the plain pictures. The rows written below must keep these six
  // columns, or the Markdown table falls apart.
  md << "| parameters | measured | median error (px) | 95th percentile (px) | largest error (px) | "
        "wrong (> 2 px) |\n|---|---:|---:|---:|---:|---:|\n";
  for (std::size_t s = 0; s < sets.size(); ++s) {
    // The filter is passed as nullptr just to reach the category argument; noise and blur are not
    // restricted here.
    const Tally t = tally(run, s, nullptr, Category::Plain);
    md << "| " << setName(sets[s]) << " | " << t.measured << " of " << t.fibres << " ("
       << percent(t.measured, t.fibres) << ") | " << fixed(t.quantile(0.5), 4) << " | "
       << fixed(t.quantile(0.95), 4) << " | " << fixed(t.quantile(1.0), 2) << " | " << t.wrong
       << " |\n";
  }
}

// One row per band and one column per set of the LPF1 series, each cell holding the measured share
// and the median error. The sets outside the series are left out, so the columns differ in LPF1
// alone.
void bandTable(std::ostringstream& md, const std::vector<Parameters>& sets, const StudyRun& run,
               const std::string& what, const std::vector<Band>& bands, FibreFilter (*in)(Band)) {
  const std::vector<std::size_t> series = lpf1Series(sets);
  md << "| " << what;
  for (const std::size_t s : series) md << " | LPF1 " << sets[s].lpf1;
  md << " |\n|---";
  // The separator line needs one entry per column of the header, so this loop has to run over the
  // same series as the one above it.
  for (std::size_t k = 0; k < series.size(); ++k) md << "|---:";
  md << "|\n";
  for (const Band& band : bands) {
    md << "| " << band.label();
    for (const std::size_t s : series) {
      const Tally t = tally(run, s, in(band), Category::Plain);
      // The share is of the band's fibres, the median over its measured widths. A band with fibres
      // but no width therefore reads "0.0 %, 0.000 px", where the share tells that the 0 is no
      // result.
      md << " | " << percent(t.measured, t.fibres) << ", " << fixed(t.quantile(0.5), 3) << " px";
    }
    md << " |\n";
  }
}

// For counts whose target is 0: anything above it stands out in the table, while a met target
// stays plain.
std::string bold(int count) {
  return count > 0 ? "**" + std::to_string(count) + "**" : std::to_string(count);
}

// One row per category and one for all: the outcome of set `set` on `run`.
void categoryTable(std::ostringstream& md, const StudyRun& run, std::size_t set) {
  // Thirteen columns, which the row function below must fill in the same order. The ratio is the
  // median uncertainty over the 95th percentile of the errors.
  md << "| pictures | measured | within 0.5 px | within 2 px | wrong (> 2 px) | wrong and ok | "
        "right and suspect | coverage of ok widths | median U95 of ok widths (px) | 95th "
        "percentile of their errors (px) | ratio | advised | advised and wrong |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  // Shared by the kinds and the closing total, so both are worked out alike. An uncertainty of
  // 0.12 px beside a 95th percentile of 0.06 px gives a ratio of 2.0.
  const auto row = [&](const std::string& name, const Tally& t) {
    // Without any uncertainty the median would come out as 0 and look perfectly sharp, so the
    // three cells show a dash. The ratio also needs errors above 0, or it would divide by zero.
    const bool sharpness = !t.okUncertainties.empty();
    const double p95 = t.okErrorP95();
    md << "| " << name << " | " << t.measured << " of " << t.fibres << " | " << t.right << " | "
       << t.within2 << " | " << t.wrong << " | " << bold(t.wrongOk) << " | " << t.rightSuspect << " ("
       << percent(t.rightSuspect, t.right) << ") | " << percent(t.covered, t.ok) << " | "
       << (sharpness ? fixed(t.medianOkUncertainty(), 3) : "–") << " | "
       << (sharpness ? fixed(p95, 3) : "–") << " | "
       << (sharpness && p95 > 0.0 ? fixed(t.medianOkUncertainty() / p95, 1) : "–") << " | "
       << t.advised << " | " << bold(t.advisedWrong) << " |\n";
  };
  // The cast relies on the categories being numbered from 0 without gaps up to CategoryCount.
  for (int c = 0; c < CategoryCount; ++c) {
    const Tally t = tally(run, set, nullptr, Category(c));
    // A kind that this run did not draw gets no row, rather than one of zeros.
    if (t.fibres > 0) row(categoryName(Category(c)), t);
  }
  // Tallied anew over every fibre, because medians and percentiles of the total cannot be put
  // together from those of the kinds.
  row("**all**", tally(run, set));
}

// How many wrong and right widths of `run`, over every set, each part of the rule flags, and
// how many wrong ones it alone flags.
void rulePartTable(std::ostringstream& md, const std::vector<StudyRun>& runs) {
  // Several reasons can form one part, as one check of the rule may give different reasons. The
  // part is flagged when any of its reasons is present.
  struct Part {
    const char* name;
    std::vector<SuspectReason> reasons;
    int wrong = 0, wrongAlone = 0, right = 0;
  };
  // The order here is the order of the table's rows. A reason that appears in no part would not be
  // counted in any row, and a width it flags together with one part would still count as flagged
  // by that part alone.
  std::vector<Part> parts{
      {"edges not found or too uncertain (`edge_found_share`, u_edge)",
       {SuspectReason::EdgesNotFound, SuspectReason::EdgesUncertain}},
      {"the measurements disagree (`edge_width_px`)", {SuspectReason::Disagree}},
      {"not one plateau (`plateau_dip`)", {SuspectReason::NotOnePlateau}},
      {"a touching neighbour (`plateau_notch`)", {SuspectReason::NeighbourTouching}},
      {"lines not parallel (`angle_deg`)", {SuspectReason::NotParallel}},
      {"a band too short (`upper_span`, `lower_span`)", {SuspectReason::UpperShort, SuspectReason::LowerShort}}};
  for (const StudyRun& run : runs)
    for (const auto& trials : run.trials)
      for (const Trial& t : trials) {
      // A refused picture has no measurement whose reasons could be asked for.
      if (!t.measured) continue;
      const std::vector<SuspectReason> reasons = suspectReasons(t.measurement);
      // One flag per part, in the order of `parts`, so index k means the same part in both lists.
      std::vector<bool> flags;
      for (const Part& part : parts)
        flags.push_back(std::any_of(reasons.begin(), reasons.end(), [&](SuspectReason r) {
          return std::find(part.reasons.begin(), part.reasons.end(), r) != part.reasons.end();
        }));
      // The number of parts that flag this width, not the number of reasons: EdgesNotFound and
      // EdgesUncertain together set one flag, and the width still counts as flagged by that part
      // alone.
      const long count = std::count(flags.begin(), flags.end(), true);
      for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!flags[k]) continue;
        // Widths between right and wrong are passed over: flagging them is neither a success nor a
        // false alarm. A width flagged by several parts is counted in the row of each.
        if (t.error > WrongBeyond) {
          ++parts[k].wrong;
          // Adds 1 when no other part flags the width, which is what would slip through if this
          // part were dropped.
          parts[k].wrongAlone += count == 1;
        } else if (t.error <= RightWithin) {
          ++parts[k].right;
        }
      }
    }
  md << "| part of the rule | wrong widths it flags | of them by this part alone | right widths it "
        "flags |\n|---|---:|---:|---:|\n";
  for (const Part& part : parts)
    md << "| " << part.name << " | " << part.wrong << " | " << part.wrongAlone << " | " << part.right << " |\n";
}

// The wrong widths called ok in `runs`, per drawing, set and kind: how many, their errors and
// how many of them their uncertainty covers; or a sentence saying there is none.
void wrongOkTable(std::ostringstream& md, const std::vector<Parameters>& sets, const std::vector<StudyRun>& runs) {
  // The rows are gathered apart from the page, so the header is written only if there is something
  // to put under it.
  std::ostringstream rows;
  for (const StudyRun& run : runs)
    for (std::size_t s = 0; s < sets.size(); ++s)
      for (int c = 0; c < CategoryCount; ++c) {
        // Counted afresh for each combination of run, set and kind, so one row describes one kind
        // under one setting in one drawing.
        int count = 0, covered = 0;
        double smallest = 0.0, largest = 0.0;
        for (std::size_t i = 0; i < run.fibres.size(); ++i) {
          const Trial& t = run.trials[i][s];
          if (run.categories[i] != Category(c) || !t.measured || t.error <= WrongBeyond ||
              verdictOf(t.measurement) != Verdict::Ok)
            continue;
          // The first error found replaces the 0 that `smallest` starts with; otherwise the
          // minimum would stay 0. `largest` needs no such care, since the errors here are above 2
          // px.
          smallest = count == 0 ? t.error : std::min(smallest, t.error);
          largest = std::max(largest, t.error);
          ++count;
          // The uncertainty is read without a test, so this relies on every width judged ok having
          // one.
          covered += t.error <= uncertaintyOf(t.measurement)->expandedPx;
        }
        // The combinations without such a width are left out, which keeps the list to the cases
        // worth reading.
        if (count == 0) continue;
        // One error is shown alone, several as a range: errors of 2.1 and 3.4 px give "2.10–3.40".
        // The setting is named by its LPF1 only, so sets sharing it would look alike here.
        rows << "| " << drawingName(run.drawing) << " | LPF1 " << sets[s].lpf1 << " | " << categoryName(Category(c))
             << " | " << count << " | " << fixed(smallest, 2) << (count > 1 ? "–" + fixed(largest, 2) : "") << " | "
             << covered << " |\n";
      }
  if (rows.str().empty()) {
    md << "None.\n";
    return;
  }
  md << "| drawing | parameters | pictures | wrong widths called ok | their errors (px) | within their "
        "uncertainty |\n|---|---|---|---:|---:|---:|\n"
     << rows.str();
}

// The advice's trial for fibre k of run.adviceFibres at threshold `threshold`: the first of
// AdviceLpf1, skipping `skipLpf1`, that the advice may offer against the user's own trial
// under set `set`; none when none does.
const Trial* advisedAt(const StudyRun& run, std::size_t k, int threshold, double skipLpf1,
                       const std::vector<Parameters>& sets, std::size_t set) {
  // adviceTrials[k] is indexed by the position in this grid, so the grid must be built from the
  // same values and in the same order as when the trials were run.
  const std::vector<Parameters> grid = adviceGrid(sets[0].lpf2, sets[0].prah);
  // k counts within adviceFibres and not within all fibres; this line translates it. Using k
  // directly in `trials` would compare the advice with another picture.
  const Trial& own = run.trials[run.adviceFibres[k]][set];
  // The width that the advice must agree with, taken from the user's own trial. It stays empty
  // when that trial has no width or ownOuterWidth gives none.
  const std::optional<double> outer = own.measured ? ownOuterWidth(own.measurement) : std::nullopt;
  for (std::size_t g = 0; g < grid.size(); ++g) {
    // Exact comparison is enough for skipping a value taken from the same settings. At the user's
    // own threshold the user's LPF1 is skipped, as that trial is the one in need of advice; a
    // skipLpf1 of 0.0 is meant to skip nothing.
    if (grid[g].prah != threshold || grid[g].lpf1 == skipLpf1) continue;
    const Trial& t = run.adviceTrials[k][g];
    // The first acceptable trial wins, not the most accurate one, so the grid's order decides. The
    // pointer leads into `run` and is valid as long as the run is.
    if (t.measured && adviceAcceptable(t.measurement, outer)) return &t;
  }
  return nullptr;
}

// Takes an index into all fibres, unlike advisedAt, which takes one into adviceFibres. Refused
// pictures and measured ones without an ok verdict both need advice.
bool needsAdvice(const StudyRun& run, std::size_t fibre, std::size_t set) {
  const Trial& t = run.trials[fibre][set];
  return !t.measured || verdictOf(t.measurement) != Verdict::Ok;
}

// The thresholds the advice should try after the user's, chosen on `runs` step by step: of
// the pictures still left, the candidate that measures most of them within 0.5 px, as long as
// it measures at least AdviceWorthShare of them so and at most AdviceWrongShare of its ok
// widths are wrong. Writes the table of every step and returns the choice.
constexpr double AdviceWorthShare = 0.01;
// Below 100 ok widths this allows no wrong one at all; 100 allow one and 250 allow two.
constexpr double AdviceWrongShare = 0.01;

// A greedy choice: each step fixes one threshold and drops the pictures it settles, so a later
// threshold is judged on what the earlier ones could not do. The table lists every candidate
// tried, the rejected ones too.
std::vector<int> adviceThresholdTable(std::ostringstream& md, const std::vector<Parameters>& sets,
                                      const std::vector<StudyRun>& runs) {
  md << "| step | pictures left | threshold | measured ok | within 0.5 px | wrong (> 2 px) |\n"
        "|---:|---:|---:|---:|---:|---:|\n";
  // Every set's pictures needing advice that the user's threshold leaves so.
  struct Left {
    // Points into `runs`, which outlives this list.
    const StudyRun* run;
    // The position in adviceFibres, as advisedAt expects it.
    std::size_t k;
    std::size_t set;
  };
  std::vector<Left> left;
  // One picture can enter the list once per parameter set, since each set is a different starting
  // point for the advice. It stays out if another LPF1 at the set's own threshold already helps.
  for (std::size_t s = 0; s < sets.size(); ++s)
    for (const StudyRun& run : runs)
      for (std::size_t k = 0; k < run.adviceFibres.size(); ++k)
        if (needsAdvice(run, run.adviceFibres[k], s) && !advisedAt(run, k, sets[s].prah, sets[s].lpf1, sets, s))
          left.push_back({&run, k, s});
  std::vector<int> chosen;
  // The loop has no condition of its own and ends at the break. It does end: each round either
  // stops or adds a threshold, and those already chosen are not tried again.
  for (int step = 1;; ++step) {
    // best = 0 stands for no choice, so 0 cannot serve as a candidate threshold.
    int best = 0, bestRight = 0;
    for (const int threshold : AdviceCandidateThresholds) {
      if (std::find(chosen.begin(), chosen.end(), threshold) != chosen.end()) continue;
      int ok = 0, right = 0, wrong = 0;
      // With 0.0 no LPF1 of the grid is skipped, because at a threshold other than the user's even
      // the same LPF1 is a new setting.
      for (const Left& l : left)
        if (const Trial* t = advisedAt(*l.run, l.k, threshold, 0.0, sets, l.set)) {
          ++ok;
          right += t->error <= RightWithin;
          wrong += t->error > WrongBeyond;
        }
      md << "| " << step << " | " << left.size() << " | " << threshold << " | " << ok << " | " << right << " | "
         << wrong << " |\n";
      // The strict > gives a tie to the candidate listed first and rules out one that measures
      // nothing right. With 500 pictures left a candidate needs at least 5 right widths, and with
      // 150 ok ones at most 1 may be wrong.
      if (right > bestRight && right >= AdviceWorthShare * double(left.size()) && wrong <= AdviceWrongShare * ok) {
        best = threshold;
        bestRight = right;
      }
    }
    if (best == 0) break;
    chosen.push_back(best);
    // Everything that gets an ok width at the new threshold leaves the list, even if that width is
    // wrong: the advice would stop at it and not go on to the next threshold.
    std::erase_if(left, [&](const Left& l) { return advisedAt(*l.run, l.k, best, 0.0, sets, l.set) != nullptr; });
  }
  return chosen;
}

// Shows the advice stored with each trial, while the threshold table judges candidates from
// adviceTrials. Every run gets one row per parameter set, the tuning runs first.
void adviceOutcomeTable(std::ostringstream& md, const std::vector<Parameters>& sets,
                        const std::vector<StudyRun>& tuning, const std::vector<StudyRun>& fresh) {
  md << "| pictures | parameters | suspect or refused | given advice | advised width within 0.5 px | "
        "within 2 px | wrong (> 2 px) |\n|---|---|---:|---:|---:|---:|---:|\n";
  // Captures the page and the sets, so both loops at the end need to give just a run and its
  // label.
  const auto rows = [&](const StudyRun& run, const std::string& what) {
    for (std::size_t s = 0; s < sets.size(); ++s) {
      // Counted here because Tally keeps no such figures: how many pictures need advice, and how
      // many advised widths are off by at most 2 px, the right ones included.
      int needing = 0, within2 = 0;
      for (std::size_t i = 0; i < run.fibres.size(); ++i) {
        if (!needsAdvice(run, i, s)) continue;
        ++needing;
        const Trial& t = run.trials[i][s];
        // The advice is tested before its error, which means nothing without one.
        within2 += t.advice && t.adviceError <= WrongBeyond;
      }
      const Tally t = tally(run, s);
      md << "| " << what << " | " << setName(sets[s]) << " | " << needing << " | " << t.advised << " | "
         << t.advisedRight << " | " << within2 << " | " << bold(t.advisedWrong) << " |\n";
    }
  };
  for (const StudyRun& run : tuning) rows(run, std::string("tuning seed, ") + drawingName(run.drawing) + " drawing");
  for (const StudyRun& run : fresh) rows(run, std::string("fresh seed, ") + drawingName(run.drawing) + " drawing");
}

// The targets: no wrong width called ok or advised; at most MaxRightSuspectShare of the right
// widths suspect; the ok widths' coverage within CoverageRange overall and, in every kind with
// at least MinOkForCoverage ok widths, not below 95 % by more than chance allows (one-sided, at
// 5 %); the median U95 of the ok widths at most PlainMedianU95 on the plain kinds (JPEG
// JpegMedianU95), and in every kind at most U95PerErrorP95 times the 95th percentile of their
// errors plus U95OverErrorP95.
constexpr double MaxRightSuspectShare = 0.02;
// The lower and the upper bound, in this order. The upper one is a target as well: coverage near
// 100 % would mean uncertainties wider than the errors need.
constexpr double CoverageRange[] = {0.95, 0.995};
// With fewer ok widths a kind's coverage is not tested, as a few misses would swing the share too
// far to say much.
constexpr int MinOkForCoverage = 30;
constexpr double PlainMedianU95 = 0.15, JpegMedianU95 = 0.2;
// Together they form a limit that follows the errors: with a 95th percentile of 0.04 px the median
// may reach 3 x 0.04 + 0.1 = 0.22 px. The constant part keeps kinds with tiny errors from getting
// a limit near 0.
constexpr double U95PerErrorP95 = 3.0, U95OverErrorP95 = 0.1;
// The kinds held to the strict absolute limit. JPEG has a limit of its own, and the other kinds
// have just the one relative to their errors.
constexpr Category PlainKinds[] = {Category::Plain,        Category::Thin,  Category::Wide, Category::SteepTilt,
                                   Category::Illumination, Category::Colour};

// P(X <= covered) for X binomial over `ok` trials at 95 %.
double coverageChance(int covered, int ok) {
  // Starting at the top needs no binomial coefficients. For ok = 2 and covered = 1 it begins with
  // 0.9025 for two hits.
  double pmf = std::pow(0.95, ok), sum = 0.0;  // P(X = ok), then down by one at a time
  // Each step multiplies by P(k - 1) / P(k) = k / (ok - k + 1) x 0.05 / 0.95. In the example this
  // gives 0.095 for one hit and 0.0025 for none, together 0.0975, which is 1 - 0.9025.
  for (int k = ok; k >= 0; --k) {
    // Must come before the update below, while pmf still belongs to k.
    if (k <= covered) sum += pmf;
    pmf *= double(k) / double(ok - k + 1) * (0.05 / 0.95);
  }
  return sum;
}

// Where set `set` misses the targets on `run`: overall ("all") or a kind's name, and why.
struct Miss {
  // One per kind, with all its reasons joined in `why`; overall there can be two, one for suspect
  // right widths and one for the coverage.
  std::string where, why;
};
// Gives an empty list when all targets are met. Both the sentence under each table and the summary
// are built from it, so they cannot disagree.
std::vector<Miss> targetMisses(const StudyRun& run, std::size_t set) {
  const Tally all = tally(run, set);
  std::vector<Miss> misses;
  const auto miss = [&](const std::string& where, const std::string& why) { misses.push_back({where, why}); };
  // Multiplying instead of dividing keeps this false when there is no right width at all.
  if (all.rightSuspect > MaxRightSuspectShare * all.right)
    miss("all", percent(all.rightSuspect, all.right) + " of right widths suspect");
  // Coverage can miss on either side: of 200 ok widths, 190 to 199 may be covered, and all 200
  // would count as a miss too.
  if (all.ok > 0 && (all.covered < CoverageRange[0] * all.ok || all.covered > CoverageRange[1] * all.ok))
    miss("all", "coverage " + percent(all.covered, all.ok));
  for (int c = 0; c < CategoryCount; ++c) {
    const Category category = Category(c);
    const Tally t = tally(run, set, nullptr, category);
    // Gathered first and joined at the end, so that a kind appears once however many of its
    // targets it misses.
    std::vector<std::string> why;
    if (t.wrongOk > 0) why.push_back(std::to_string(t.wrongOk) + " wrong width(s) ok");
    if (t.advisedWrong > 0) why.push_back(std::to_string(t.advisedWrong) + " wrong width(s) advised");
    // A kind fails only if coverage this low would come up in less than 5 % of cases with a true
    // coverage of 95 %. A share slightly below 95 % is thus no miss by itself.
    if (t.ok >= MinOkForCoverage && coverageChance(t.covered, t.ok) < 0.05)
      why.push_back("coverage " + percent(t.covered, t.ok));
    // With no uncertainties the median would be 0 and say nothing, so both sharpness targets are
    // skipped.
    if (!t.okUncertainties.empty()) {
      const double median = t.medianOkUncertainty();
      const bool plain = std::find(std::begin(PlainKinds), std::end(PlainKinds), category) != std::end(PlainKinds);
      // 0 means that this kind has no absolute limit; the test on the next line then leaves it
      // out.
      const double limit = plain ? PlainMedianU95 : category == Category::Jpeg ? JpegMedianU95 : 0.0;
      if (limit > 0.0 && median > limit) why.push_back("median U95 " + fixed(median, 3) + " px");
      // Applies to every kind, also to one that already broke its absolute limit. A median of 0.3
      // px with a 95th percentile of 0.05 px is over 0.25 px and misses.
      if (median > U95PerErrorP95 * t.okErrorP95() + U95OverErrorP95)
        why.push_back("median U95 " + fixed(median, 2) + " px over 3 x " + fixed(t.okErrorP95(), 3) + " + 0.1 px");
    }
    std::string text;
    for (const std::string& w : why) text += (text.empty() ? "" : ", ") + w;
    // An empty text means that no target was missed, and such a kind is not listed.
    if (!text.empty()) miss(categoryName(category), text);
  }
  return misses;
}

// Whether set `set` meets the targets on `run`, overall and in every category, in one sentence.
std::string targetSentence(const StudyRun& run, std::size_t set) {
  // The counts in the sentence are overall ones, while the misses after it also come from the
  // single kinds, so good totals can be followed by a list of misses.
  const Tally all = tally(run, set);
  std::string missed;
  for (const Miss& m : targetMisses(run, set)) missed += (missed.empty() ? "" : "; ") + m.where + ": " + m.why;
  std::string text = "Overall " + std::to_string(all.wrongOk) + " of " + std::to_string(all.wrong) +
                     " wrong widths are called ok, " + std::to_string(all.advisedWrong) + " of " +
                     std::to_string(all.advised) + " advised widths are wrong, " +
                     std::to_string(all.rightSuspect) + " of " + std::to_string(all.right) +
                     " right widths (" + percent(all.rightSuspect, all.right) + ") suspect, and " +
                     percent(all.covered, all.ok) + " of the ok widths lie within their uncertainty (median U95 " +
                     fixed(all.medianOkUncertainty(), 3) + " px, 95th percentile of their errors " +
                     fixed(all.okErrorP95(), 3) + " px).";
  // The list is empty exactly when targetMisses found nothing, which makes it serve as the flag
  // for the closing sentence as well.
  return text + (missed.empty() ? " The targets are met overall and in every kind."
                                : " Targets missed in: " + missed + ".");
}

// One row per run and set: the overall figures and the kinds that miss a target.
void summaryTable(std::ostringstream& md, const std::vector<Parameters>& sets,
                  const std::vector<std::pair<std::string, const StudyRun*>>& runs) {
  md << "| pictures | parameters | wrong and ok | advised and wrong | right and suspect | coverage of ok "
        "widths | median U95 of ok widths, plain kinds / JPEG / all (px) | targets missed in |\n"
        "|---|---|---:|---:|---:|---:|---:|---|\n";
  // The runs come as pointers beside their labels, which avoids copying the trials.
  for (const auto& [what, run] : runs)
    for (std::size_t s = 0; s < sets.size(); ++s) {
      const Tally all = tally(*run, s);
      // Only its uncertainties are filled, to get one median over the pooled widths of the plain
      // kinds. The median of the kinds' medians would be another figure. Its counts stay 0 and
      // must not be used.
      Tally plain;
      for (const Category c : PlainKinds) {
        const Tally t = tally(*run, s, nullptr, c);
        plain.okUncertainties.insert(plain.okUncertainties.end(), t.okUncertainties.begin(), t.okUncertainties.end());
      }
      const Tally jpeg = tally(*run, s, nullptr, Category::Jpeg);
      // Each place is listed once, in the order found: "all" can come twice from targetMisses. The
      // reasons are left to the sentence under the detailed table.
      std::vector<std::string> places;
      for (const Miss& m : targetMisses(*run, s))
        if (std::find(places.begin(), places.end(), m.where) == places.end()) places.push_back(m.where);
      std::string missed;
      for (const std::string& place : places) missed += (missed.empty() ? "" : ", ") + place;
      // A group without ok widths shows 0.000 as its median here, since quantileOf gives 0 for an
      // empty list.
      md << "| " << what << " | " << setName(sets[s]) << " | " << bold(all.wrongOk) << " of " << all.wrong << " | "
         << bold(all.advisedWrong) << " of " << all.advised << " | " << all.rightSuspect << " of " << all.right
         << " (" << percent(all.rightSuspect, all.right) << ") | " << percent(all.covered, all.ok) << " | "
         << fixed(plain.medianOkUncertainty(), 3) << " / " << fixed(jpeg.medianOkUncertainty(), 3) << " / "
         << fixed(all.medianOkUncertainty(), 3) << " | " << (missed.empty() ? "none" : missed) << " |\n";
    }
}

}  // namespace

// Puts the page and its plot together in memory and writes both at the end. `tuning` and `sets`
// must not be empty, as their first elements are read, and `sets` must be the list that the runs
// were measured with, because trials are looked up by its indices.
void writeReport(const fs::path& folder, const std::vector<Parameters>& sets,
                 const std::vector<StudyRun>& tuning, const std::vector<StudyRun>& fresh,
                 const std::string& commandLine) {
  // The plain results, the plot and the closing shares come from this first tuning run alone; the
  // verdict and advice tables go through all runs.
  const StudyRun& study = tuning.front();
  std::ostringstream md;
  // Figures streamed from constants follow the code, while those inside the quoted text have to be
  // edited by hand. The command line must contain "accuracy-study": the text is cut from there to
  // drop the path before it, and without the word substr would throw.
  md << "# Accuracy of the measured width\n\n"
        "<!-- Written by the accuracy study (tools/accuracy_report.cpp): edit the tool, not this page. -->\n\n"
        "How far the measured width lies from the true width on synthetic fibres of known "
        "width, how many pictures each parameter set measures, and how well the quality verdict "
        "(`ok` or `suspect`) tells right widths from wrong ones. To measure again:\n\n"
        "    cmake --build build --target accuracy-study\n"
        "    build/tools/"
     << commandLine.substr(commandLine.find("accuracy-study"))
     << "\n\n"
        "The pictures are drawn anew from their seeds, so every run gives this page again. The "
        "whole study draws and measures "
     << [&] {
          // Summed in place, so the count on the page follows the runs really given. It counts
          // pictures drawn, not their repeated measurements under other settings.
          std::size_t pictures = 0;
          for (const StudyRun& run : tuning) pictures += run.fibres.size();
          for (const StudyRun& run : fresh) pictures += run.fibres.size();
          return pictures;
        }()
     << " pictures, some of them again under the advice's settings: about ten minutes on six "
        "threads (`--threads`), so the tests measure a few pictures only.\n\n"
        "## The pictures\n\n"
     << tally(study, 0, nullptr, Category::Plain).fibres << " plain fibres from seed " << study.seed
     << " (and as many of each field kind below), drawn by the sample pictures' drawing "
        "(`tools/fibre_picture.cpp`):\n\n"
        "- picture sizes 800 × 600, 1024 × 768, 1280 × 960 and 1600 × 1200;\n"
        "- true widths "
     << fixed(MinFibreWidth, 0) << "–" << fixed(MaxFibreWidth, 0)
     << " px, evenly spread on a log scale; angles −" << fixed(MaxAngleDeg, 0) << "…"
     << fixed(MaxAngleDeg, 0) << "°;\n- edge blur 0–" << fixed(MaxEdgeBlur, 0)
     << " px (0: a sharp edge); Gaussian noise of σ 0–" << fixed(MaxNoise, 0)
     << " grey levels in the green channel;\n"
        "- "
     << MinContrast << "–" << MaxContrast
     << " grey levels between fibre and background, bright fibres on a dark background "
        "and dark ones on a bright background in turn;\n"
        "- the fibre crosses the middle column near the middle row (its axis up to "
     << MaxAxisOffset
     << " half widths off), as the chain needs: it looks for the upper edge in the upper half "
        "of the middle column and for the lower edge in the lower half.\n\n"
        "The error is |measured − true width|. A width off by more than "
     << fixed(WrongBeyond, 0) << " px is *wrong*, one within " << fixed(RightWithin, 1)
     << " px is *right*. Pictures without a width (too few points in a band) are not measured.\n\n"
        "## Results on the plain pictures\n\n";
  resultTable(md, sets, study);
  // The link is relative and names the file written at the end of this function; the two names
  // have to stay the same.
  md << "\n![Median and 95th percentile of the error against noise and edge blur, and the share "
        "of pictures measured, for each LPF1](accuracy.svg)\n\n"
        "Measured share and median error by noise (LPF2 "
     << sets[0].lpf2 << ", threshold " << sets[0].prah << "):\n\n";
  // The caption just above names the first set's LPF2 and threshold, which fits because the
  // table's columns are the sets sharing both.
  bandTable(md, sets, study, "noise σ", noiseBands, noiseIn);
  md << "\nBy edge blur:\n\n";
  bandTable(md, sets, study, "edge blur (px)", blurBands, blurIn);

  // Much of this describes drawing code and the verdict's rule in words. Limits streamed in from
  // constants stay current, but a range such as the neighbour's 3–30 px is plain text and has to
  // be changed along with the drawing.
  md << "\n## The field pictures\n\n"
        "Besides the plain drawing, fibres of "
     << CategoryCount - 1
     << " further kinds, each with one trouble that real micrographs have (`chooseFieldFibres` "
        "in `tools/accuracy_study.cpp`, drawn by `tools/fibre_picture.cpp`): a parallel "
        "neighbour 3–30 px away, 0.6–1.4 times as wide; a rim 2–5 px wide just inside the edges, "
        "bright or dark, 30–80 % of the contrast; a halo 3–8 px wide outside, 20–50 % of the "
        "contrast; uneven light (a ramp of up to 40 % of the level and a vignette of up to 40 %); "
        "dark specks (every third on the middle column) and short scratches; a crossing fibre; a "
        "bend of 2–12 px at the picture's ends; streaks, crosswise scales or blotches inside the "
        "fibre; a tilt of 25–35°; JPEG's block quantisation at quality 60–90; red and blue above "
        "green with 40–80 levels of contrast in green; 20–40 levels of contrast; fibres 8–14 and "
        "250–400 px wide; a fibre 0.8–3 half widths off the middle row; a Gaussian blur of the "
        "whole picture of σ 0.4–4; a fibre of two layers, a core 1/3–1/1.2 of the width inside "
        "a sheath at 20–80 % of the contrast (the fibre's width is the sheath's); a medulla "
        "20–60 % of the width, 20–60 % of the contrast darker or lighter, continuous or broken; "
        "a touching neighbour 0–1 px away, 0.5–1.5 times as wide, both blurred together (edge "
        "blur 1–3 px); an electron microscope's charging, a bright band inside each edge "
        "30–100 % of the contrast fading inward over 1.5–5 px, with scan lines (row offsets of "
        "σ 1–6); a round glass fibre acting as a lens, its borders darker by 20–60 % of the "
        "contrast within 1.5–5 px of the edges and a bright line along its axis; motion blur of "
        "2–12 px along or across the fibre; shot noise in a dim picture (3–15 grey levels of "
        "background, 20–60 of contrast, the noise's variance growing by 0.5–3 times the level); "
        "defocus through a disc of radius 1–6 px with ringing of 5–25 % of the contrast. The "
        "others are drawn from widths 20–200 px, angles ±20°, edge blur 0–3 px, noise σ 0–10 and "
        "50–180 levels of contrast. The true width is geometric: the distance between the edges' "
        "50 % points before rims, halos, charging, lens borders and texture are added.\n\n"
        "## The quality verdict\n\n"
        "Beside the chain, every measured width is measured a second time from the picture's "
        "green channel (`pipeline/quality/edge_measurement.cpp`): in groups of "
     << EdgeGroupColumns
     << " adjacent columns, along the normal of the two fitted lines' mean direction, every "
        "column of the picture is sampled "
     << EdgeReachPx
     << " px either side of each line (a bent fibre's edges are followed: from the group whose "
        "edges are steepest outwards, a group's profiles are centred where its neighbour found a "
        "steep edge once that lies more than 3 px off the line); the group's mean profile is smoothed (binomial, σ 1 "
        "px: any wider, and a rim's thin outer step merges with its inner one) and "
        "differentiated, and the edge is the outermost peak of the derivative with the fibre's "
        "sign that reaches half the strongest one, to a fraction of a pixel by a parabola. "
        "`edge_width_px` is the median of the groups' widths, `edge_width_sd_px` their "
        "spread (1.4826 × the median absolute deviation), `edge_found_share` the share of groups "
        "with both edges found, `plateau_min` the lowest level between the edges (0 background, "
        "1 fibre), `edge_two_step` the strongest further step of either sign within an edge's "
        "reach as a share of the edge's own (a rim or a halo makes an edge of two steps), "
        "`edge_rise_px` the contrast over the steepest slope (how far an edge takes to rise), "
        "`upper_line_offset_px` and `lower_line_offset_px` where the chain's lines sit against "
        "the located edges (positive inside the fibre), `upper_scatter_px` and "
        "`lower_scatter_px` the RMS distance of each band's middle in a column from its line "
        "(which, unlike the bands' RMS, does not grow with blur).\n\n"
        "The uncertainty `width_uncertainty_px` (95 %, k = 2) is 2·√(u_edge² + u_hidden² + d²), "
        "where d is the chain's width minus `edge_width_px` and u_edge² = u_scatter² + u_bias²: "
        "u_scatter = 1.2533 · `edge_width_sd_px` / √(groups found) is the standard error of the "
        "groups' median, u_bias = "
     << SharedBiasPx << " px + " << SharedBiasPerTwoStep
     << " · `edge_two_step` · `edge_rise_px` the bias every group shares, which their scatter "
        "cannot show: the constant covers the plain pictures, the second term the edges of two "
        "steps that the measurement sees (rims and halos); a term growing with the rise alone "
        "earned no place once the edges' shape is measured. u_hidden = √((" << HiddenPerMisfit
     << " · `edge_misfit_px`)² + (" << HiddenPerFitOffset
     << " · `edge_fit_offset_px`)² + drift²) is what the groups' median cannot show. "
        "`edge_misfit_px` says how far the edges' shape departs from one blurred step: the two "
        "edge profiles of about 16 groups spread along the fibre, where found (the 8 columns' mean, up to the middle between the "
        "profiles) are fitted by least squares with c0 + c1·Φ((i − μ)/σ), a step blurred by a "
        "Gaussian (position, blur and the two levels; Φ computed from fixed double operations, to 7.5e-8); "
        "the picture's own noise in those profiles is estimated from the same windows as half the "
        "difference of the even columns' mean profile and the odd ones' (the edge cancels, the "
        "noise stays; its median square over 0.455, the median of a squared standard normal); "
        "`edge_residual_ratio` is the fits' median residual over that noise (1.3 to 2 on plain "
        "pictures: the estimate misses what the interpolation averages, and a real blur is no "
        "exact Gaussian), `edge_misfit_px` = √max(0, median residual variance − ("
     << ExplainedResidualRatio << " × noise)²) / the fits' median steepest slope, and "
        "`edge_fit_offset_px` how far the fitted step's centre μ lies from the located edge (the "
        "median over both edges of the fitted groups, inwards positive, its size). A rim or a halo blurred into its edge moves the chain's "
        "line and the located edge alike and shows no second step, but it leaves its shape in the "
        "fit's residual; a plain edge leaves only noise, and its hidden term is near 0. drift is "
        "the part of "
        "`edge_width_sd_px` that drifts along the fibre (a bent fibre, a width that changes), "
        "√(sd² − s²) with s = 1.4826 × the median difference of neighbouring groups' widths / √2, "
        "which no number of groups averages away. u_hidden widens the uncertainty "
"only: the margin of agreement and the check of the edge measurement's own uncertainty "
        "below use u_edge. All terms were set on the tuning seed, the smallest that keep 95 % of "
        "the ok widths of every kind of picture within their uncertainty.\n\n"
        "A width is `suspect` when\n\n"
        "- the edges were found in fewer than "
     << MinEdgeFoundShare * 100 << " % of the groups, or 2 · u_edge > " << MaxEdgeUncertaintyPx
     << " px (the second measurement cannot confirm anything), or\n"
        "- the two measurements disagree: |d| > "
     << AgreementFloorPx << " px + " << AgreementPerUncertainty << " · u_edge, or\n"
        "- `plateau_dip` < "
     << MinPlateau << " (the lines enclose something that is not one fibre: between the edges "
        "a level dips below that share of the lower of the median levels on either side of it, "
        "measured from the background's; a layer's step towards the middle is no dip) and "
        "the dip is narrow (`plateau_notch` < "
     << NarrowNotch << " and `notch_width_px` ≤ " << NarrowGapPerRise
     << " × `edge_rise_px`), deep (`plateau_dip` < " << GapPlateau
     << ") or off the fibre's axis (`dip_offset` > " << MaxLayerDipOffset
     << ", 0 in the plateau's middle, 1 at either end): a broad dip that stays above that "
        "along the axis is a lens's line or a medulla's band, a layer of one fibre (on the "
        "tuning seed at most 0.16 off it); a gap between two fibres of unequal widths lies off "
        "it. The plateau is sampled in steps of half a pixel; `plateau_notch` is its "
        "deepest notch, each step against the highest steps within an edge's rise + 1 px on "
        "either side, the lower of the two, `notch_width_px` that notch's width at half its "
        "depth, and `second_notch` the deepest one further than twice that reach from it (0 where "
        "the plateau is shorter than six reaches), or\n"
        "- one narrow notch alone: `plateau_notch` < "
     << TouchingNotch << ", `notch_width_px` ≤ " << NarrowNotchPerRise << " × `edge_rise_px` and `second_notch` > "
     << TouchingSecondNotch
     << " (`neighbour_touching`): a neighbour touching the fibre, blurred into one with it, "
        "leaves a notch as narrow as the edges' rise where the two meet (on the tuning seed at "
        "most 0.93 rises wide, a lens's line at least 1.02); texture leaves several notches. "
        "Where the gap is far narrower than the blur and the two fibres are equally bright, the "
        "picture is that of one wider fibre, and nothing in it tells them apart, or\n"
        "- the fibre's outermost steps lie beyond the located edges: `outer_width_px` differs "
        "from `edge_width_px` by more than the margin above, or a layer lies outside the edges "
        "and its outer edges are out of reach (`outer_layer`). The whole profile: the middle "
        "columns of about 16 groups spread along the fibre, where their edges were found, are sampled outwards from just inside each located edge as "
        "far as "
     << OuterReachShare << " × the width beyond it and smoothed; where the level just outside "
        "the edge (1.5 rises + 2 px) still stands "
     << LayerShare << " of the way from the background (the profile's level furthest from the "
        "fibre's) to the fibre (just inside the edge), a layer lies outside and its edge is where "
        "the level falls to half of that. `layers` is 2 where a layer lies outside the edges or "
        "inside them (the levels next to the edges at least that share below the highest), else "
        "1. A fibre of two layers is one fibre whose width is the outer one, or\n"
        "- `angle_deg` > "
     << MaxParallelAngleDeg << " or `upper_span` or `lower_span` < " << MinBandSpan
     << ".\n\n`upper_rms_px` and `lower_rms_px` left the rule: they grow with the edge's blur. "
        "The thresholds and terms were chosen on seed "
     << study.seed
     << " drawn in two ways: the drawing above, and another one (triangular noise instead of "
        "Gaussian; sharp edges blurred by an optical Gaussian of σ 0.6–2 px over the whole "
        "picture, rims and halos included; rims 1.5–6 px of 20–100 % of the contrast, halos "
        "2–10 px of 10–60 %, neighbours 0.4–2 times as wide and 2–40 px away, texture 1.3 times "
        "as strong; touching neighbours 0.3–2 times as wide; medullas of 10–80 % of the "
        "contrast; charging as a bump 2–8 px wide of 20–120 % of the contrast with scan lines of "
        "σ 1–8; lens borders of 10–80 % rising as 1 / the distance from the edge; motion blur "
        "and defocus as point spreads over the whole picture, a line of 2–14 px within 10° of "
        "along or across the fibre, and a disc of radius 1–6 px with a bright rim and a negative "
        "band beyond it). The fresh sets, from a seed never looked at while choosing, were drawn and "
        "measured only to be reported: with both drawings, and with a third, independent one "
        "that another person wrote from their own idea of the trouble without seeing the rule "
        "or these tables (`tools/independent_fibre.cpp`):\n\n"
     << independentDrawingDescription() << "\n\n";
  // The pointers lead into `tuning` and `fresh`, which the caller keeps alive during the call. One
  // list gives the summary and the detailed sections the same order and labels.
  std::vector<std::pair<std::string, const StudyRun*>> runs;
  for (const StudyRun& run : tuning)
    runs.push_back({run.drawing == Drawing::Tuned ? "The tuning seed" : "The tuning seed, another drawing", &run});
  // Any drawing that is neither Tuned nor Other is labelled independent, so a further kind of
  // drawing would need its own case here.
  for (const StudyRun& run : fresh)
    runs.push_back({run.drawing == Drawing::Tuned   ? "A fresh seed"
                     : run.drawing == Drawing::Other ? "A fresh seed, another drawing"
                                                     : "A fresh seed, an independent drawing",
                    &run});
  md << "In short, on every set:\n\n";
  // Comes before the detailed tables so that a reader sees at once which runs miss a target, and
  // can then look up why.
  summaryTable(md, sets, runs);
  // The shares are multiplied by 100 for the text and printed without trailing zeros: 0.995 reads
  // 99.5. The limits come from the constants that targetMisses tests, so the stated targets are
  // those applied.
  md << "\nIn the tables below, *coverage* is the share of the ok widths whose error lies within "
        "their uncertainty U95 (`width_uncertainty_px`); the median U95 of the ok widths beside "
        "the 95th percentile of their errors, and the ratio of the two, say how sharp the "
        "uncertainty is (a ratio near 1 to 3: as wide as the errors need). *Advised* counts the "
        "suspect or refused pictures for which the program (`AdviceFinder`) offers another "
        "setting, *advised and wrong* those whose advised width is more than "
     << fixed(WrongBeyond, 0)
     << " px off. The targets: no wrong width called ok and none advised; at most "
     << MaxRightSuspectShare * 100 << " % of the right widths suspect; the coverage between "
     << CoverageRange[0] * 100 << " % and " << CoverageRange[1] * 100
     << " % overall, and in every kind with at least " << MinOkForCoverage
     << " ok widths not below 95 % by more than chance allows (one-sided binomial at 5 %: at "
        "least 91 of 100); the median U95 at most "
     << PlainMedianU95 << " px on the plain kinds (plain, uneven light, steep tilt, colour, very "
        "thin, very wide; the study writes every picture as a BMP file, so it has no TIFF kind), "
     << JpegMedianU95 << " px on JPEG, and in every kind at most " << U95PerErrorP95
     << " × the 95th percentile of its errors + " << U95OverErrorP95 << " px.\n\n";
  // A section per run and, in it, a table and a sentence per parameter set. The heading gives the
  // seed, from which the same pictures can be drawn again.
  for (const auto& [what, run] : runs) {
    md << "### " << what << " (" << run->seed << ", " << run->fibres.size() << " pictures)\n\n";
    for (std::size_t s = 0; s < sets.size(); ++s) {
      md << "#### " << setName(sets[s]) << "\n\n";
      categoryTable(md, *run, s);
      md << "\n" << targetSentence(*run, s) << "\n\n";
    }
  }
  md << "Each part of the rule on the tuning seed, both drawings and both parameter sets together:\n\n";
  // Goes over the tuning runs alone, as these are what the rule was chosen on.
  rulePartTable(md, tuning);
  // A conclusion in fixed words, not worked out from the table above it: after a change to the
  // rule or the drawings it has to be compared with the new counts.
  md << "\nThe geometric checks flag no right width and no wrong one that the rest of the rule "
        "lets pass; they stay as a cheap net for pictures unlike these.\n\n";
  md << "### Where the rule falls short\n\n"
        "A rim whose level lies near the background's, blurred into its edge, looks in the "
        "picture like the edge of a narrower fibre: the chain's line and the located edge both "
        "move inwards by about the rim's area over the contrast, the two widths agree and no "
        "second step shows. The fit of one blurred step leaves such an edge a residual only 2 "
        "to 4 times the noise, about what JPEG blocking leaves a plain edge, and a step centre "
        "within a few hundredths of a pixel of the located edge, so u_hidden stays small. "
        "Widening the uncertainty of every edge that rises over more pixels than a sharp one "
        "would cover them, but it widens that of every blurred picture as much (the rule before "
        "this one did so: a median U95 of 1.6 to 2.4 px on plain pictures); the rule keeps the "
        "uncertainty sharp and leaves these widths, listed here, outside it. The wrong widths "
        "the rule calls ok on the fresh sets:\n\n";
  // Here the fresh runs are used, so the listed failures are from pictures that had no part in
  // choosing the rule.
  wrongOkTable(md, sets, fresh);
  // Fixed text again, including the statement that no wrong width is called ok on the independent
  // drawing; the list just above it shows whether that still holds.
  md << "\nOn the independent drawing no wrong width is called ok, but more right widths are "
        "suspect than on the other two, in three kinds of picture: a defocused picture (a disc or "
        "ring shaped blur) gives an edge whose slope has a flat top or two horns, so that the "
        "edge measurement sees two steps and cannot confirm the width (`edges_uncertain`); a "
        "glass fibre acting as a lens, with broad dark "
        "borders inside its edges, and a few textured fibres are not one plateau between the "
        "lines (`not_one_plateau`). In each the rule asks for another picture where the width "
        "happens to be right, and telling these from the neighbours and gaps the same figures "
        "catch would need an edge measurement that knows the blur's shape. Pictures the chain refuses (a fibre off the centre, most dust, low contrast at "
        "LPF1 1) have no width to judge and do not count in these tables.\n\n";
  md << "## Advice\n\n"
        "For a suspect or refused picture the chain runs again on pipelines of its own (the "
        "user's planes, marks and log stay as they are) with LPF1 2, 4 and 8 at the user's "
        "threshold, then at the threshold";
  // The sentence so far ends in "threshold". Before the first value comes "s " if there are
  // several, giving "thresholds", or else a space; before each later one a comma.
  for (const int t : AdviceThresholds) md << (t == AdviceThresholds[0] ? std::size(AdviceThresholds) > 1 ? "s " : " " : ", ") << t;
  md << ", and the first setting that gives an ok width with an uncertainty below "
     << MaxAdviceUncertaintyPx
     << " px (a wider one could be off by the 2 px this page calls wrong and still agree; the "
        "advice sentence gives the width without it), lying within that uncertainty of the "
        "fibre's outer width, is the advice (`advice`, `advice_width_px`, its verdict "
        "`advice_quality` and uncertainty `advice_uncertainty_px`; \"S LPF1 = 4 vychází 40,00 px "
        "(ok)\"). An ok width under the new setting has passed the same rule, its agreement with "
        "its own edge measurement and with its own outer width included. The outer width it must "
        "agree with is the user's own run's `outer_width_px` where that run's edge measurement "
        "holds (its edges found, even where too uncertain to confirm the user's width, its lines "
        "on one fibre), else the advised run's: "
        "advice never swaps a width that agrees with the fibre's outer edges for one that does "
        "not, such as a sheath's core that a higher threshold leaves alone.\n\n"
        "The thresholds come from this table: on the tuning seed, both drawings, the pictures "
        "suspect or refused under a parameter set that LPF1 2, 4 and 8 at the user's threshold "
        "leave so, and how many of them each further threshold (with the first of LPF1 2, 4, 8 "
        "that gives an ok width) measures with an ok width:\n\n";
  // The call writes its table into the page at this point and also returns the choice, so it
  // cannot be moved without moving the table.
  const std::vector<int> chosen = adviceThresholdTable(md, sets, tuning);
  // Copied into a vector so that it can be compared with the choice as a whole, order included:
  // the same thresholds in another order count as different, as the advice tries them one after
  // another.
  const std::vector<int> used(std::begin(AdviceThresholds), std::end(AdviceThresholds));
  md << "\nEach step takes the threshold that measures most of the pictures left within 0.5 px, "
        "if that is at least "
     << AdviceWorthShare * 100 << " % of them and at most " << AdviceWrongShare * 100
     << " % of its ok widths are wrong; the next step looks at the pictures still left. Chosen: ";
  // The last value is recognised by comparison with the back of the list, which works because a
  // threshold is not chosen twice. If none was chosen, nothing is printed.
  for (const int t : chosen) md << t << (t == chosen.back() ? "" : ", ");
  // The page itself reports when the thresholds in the program no longer match what this run of
  // the study would choose; the program's list is not changed.
  md << (chosen == used ? " (the thresholds the advice tries)."
                        : " (the advice tries other thresholds: `AdviceThresholds` in "
                          "`pipeline/advice/advice.hpp` needs updating).")
     << " What the program's advice (`AdviceFinder`, as the command line and the window ask it) gives "
        "on every set of pictures:\n\n";
  // Unlike the table before it, this one includes the fresh runs, so it shows how the advice does
  // on pictures that its thresholds were not chosen on.
  adviceOutcomeTable(md, sets, tuning, fresh);
  md << "\n"
        "## The same figures on every system\n\n"
        "Every figure is made of additions, multiplications, divisions and square roots, whose "
        "results the language fixes, and of the program's own arc tangent "
        "(`pipeline/quality/fixed_math.cpp`) instead of the C library's: the Windows build's CSV "
        "equals the Linux build's byte for byte, paths aside (`scripts/windows.sh` compares "
        "them).\n\n"
        "## Choosing the parameters\n\n";
  for (std::size_t s = 0; s < sets.size(); ++s) {
    // No category is given, so these shares cover the field kinds as well and can differ from
    // those in the table of plain results.
    const Tally t = tally(study, s);
    md << "With " << setName(sets[s]) << " " << percent(t.measured, t.fibres)
       << " of the tuning seed's pictures get a width, " << percent(t.ok, t.fibres) << " an ok one. ";
  }
  md << "A `suspect` width is a hint to measure that picture again with a larger LPF1 rather "
        "than a width to keep.\n";

  // Both texts are complete before the first file is touched, apart from the plot, which is built
  // in this call. The plot goes first, so the page that links to it is not written before its
  // picture.
  writeFileText((folder / "accuracy.svg").string(), plot(sets, study));
  writeFileText((folder / "accuracy.md").string(), md.str());
}

}  // namespace merovac::study
