// The accuracy study's report: docs/accuracy.md and its plot accuracy.svg.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

#include "platform/safe_write.hpp"
#include "tools/accuracy_study.hpp"

namespace merovac::study {
namespace {

namespace fs = std::filesystem;
using samples::FibreLayout;

// Off by more than this, a width is wrong; within RightWithin, it is right.
constexpr double WrongBeyond = 2.0;
constexpr double RightWithin = 0.5;

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string percent(int part, int whole) {
  return whole == 0 ? "–" : fixed(100.0 * part / whole, 1) + " %";
}

std::string setName(const Parameters& set) {
  std::ostringstream name;
  name << "LPF1 " << set.lpf1 << ", LPF2 " << set.lpf2 << ", threshold " << set.prah;
  return name.str();
}

// The outcomes of one parameter set over some of the fibres.
struct Tally {
  int fibres = 0;
  int measured = 0;
  int ok = 0;
  std::vector<double> errors;
  int wrong = 0, wrongSuspect = 0;
  int right = 0, rightSuspect = 0;
  int between = 0, betweenSuspect = 0;

  void add(const Trial& t) {
    ++fibres;
    if (!t.measured) return;
    ++measured;
    errors.push_back(t.error);
    const bool suspect = verdictOf(t.measurement.quality) == Verdict::Suspect;
    ok += suspect ? 0 : 1;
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
  // The q-quantile of the errors (nearest rank); 0 without any.
  double quantile(double q) const {
    if (errors.empty()) return 0.0;
    std::vector<double> sorted = errors;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t rank = std::size_t(std::ceil(q * double(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
  }
};

using FibreFilter = std::function<bool(const FibreLayout&)>;

Tally tally(const StudyRun& run, std::size_t set, const FibreFilter& keep = nullptr) {
  Tally t;
  for (std::size_t i = 0; i < run.fibres.size(); ++i)
    if (!keep || keep(run.fibres[i])) t.add(run.trials[i][set]);
  return t;
}

// Ranges of a drawing parameter for the tables and the plot.
struct Band {
  double low, high;
  std::string label() const { return fixed(low, 0) + "–" + fixed(high, 0); }
  double middle() const { return (low + high) / 2; }
};
const std::vector<Band> noiseBands{{0, 3}, {3, 6}, {6, 9}, {9, 12}, {12, 15}};
const std::vector<Band> blurBands{{0, 1}, {1, 2}, {2, 3}, {3, 4}};

FibreFilter noiseIn(Band band) {
  return [band](const FibreLayout& f) { return f.noise >= band.low && f.noise < band.high; };
}
FibreFilter blurIn(Band band) {
  return [band](const FibreLayout& f) { return f.edgeBlur >= band.low && f.edgeBlur < band.high; };
}

// The sets of the first low-pass filter's series: those sharing the first set's LPF2 and
// threshold.
std::vector<std::size_t> lpf1Series(const std::vector<Parameters>& sets) {
  std::vector<std::size_t> series;
  for (std::size_t s = 0; s < sets.size(); ++s)
    if (sets[s].lpf2 == sets[0].lpf2 && sets[s].prah == sets[0].prah) series.push_back(s);
  return series;
}

// ---- The plot ----

const char* const colours[] = {"#1b9e77", "#d95f02", "#7570b3", "#e7298a",
                               "#66a61e", "#e6ab02", "#a6761d", "#666666"};

struct Series {
  std::string colour;
  bool dashed = false;
  std::vector<std::pair<double, double>> points;
};

struct Panel {
  std::string title, xLabel, yLabel;
  std::vector<double> xTicks;  // the first and last are the axis' ends
  double yLow, yHigh;
  bool logY = false;
  std::vector<double> yTicks;
  std::vector<Series> series;
};

std::vector<double> bandEnds(const std::vector<Band>& bands) {
  std::vector<double> ends{bands.front().low};
  for (const Band& band : bands) ends.push_back(band.high);
  return ends;
}

constexpr int PanelWidth = 330, PanelHeight = 250, Margin = 55;

void drawPanel(std::ostringstream& svg, const Panel& p, int left, int top) {
  const double w = PanelWidth - Margin - 10, h = PanelHeight - Margin - 25;
  const double x0 = left + Margin, y0 = top + 25;
  const double xLow = p.xTicks.front(), xHigh = p.xTicks.back();
  const auto X = [&](double x) { return x0 + (x - xLow) / (xHigh - xLow) * w; };
  const auto Y = [&](double y) {
    const double t = p.logY ? (std::log10(std::max(y, p.yLow)) - std::log10(p.yLow)) /
                                  (std::log10(p.yHigh) - std::log10(p.yLow))
                            : (std::clamp(y, p.yLow, p.yHigh) - p.yLow) / (p.yHigh - p.yLow);
    return y0 + h - t * h;
  };
  svg << "<text x='" << x0 + w / 2 << "' y='" << top + 15
      << "' text-anchor='middle' font-weight='bold'>" << p.title << "</text>\n";
  svg << "<rect x='" << x0 << "' y='" << y0 << "' width='" << w << "' height='" << h
      << "' fill='none' stroke='#444'/>\n";
  for (const double tick : p.yTicks) {
    svg << "<line x1='" << x0 << "' x2='" << x0 + w << "' y1='" << Y(tick) << "' y2='" << Y(tick)
        << "' stroke='#ddd'/>\n";
    std::ostringstream label;
    label << tick;
    svg << "<text x='" << x0 - 4 << "' y='" << Y(tick) + 4 << "' text-anchor='end'>" << label.str()
        << "</text>\n";
  }
  for (const double x : p.xTicks) {
    svg << "<text x='" << X(x) << "' y='" << y0 + h + 15 << "' text-anchor='middle'>" << x
        << "</text>\n";
  }
  svg << "<text x='" << x0 + w / 2 << "' y='" << y0 + h + 32 << "' text-anchor='middle'>"
      << p.xLabel << "</text>\n";
  svg << "<text transform='translate(" << left + 14 << ' ' << y0 + h / 2
      << ") rotate(-90)' text-anchor='middle'>" << p.yLabel << "</text>\n";
  for (const Series& s : p.series) {
    if (s.points.empty()) continue;
    svg << "<polyline fill='none' stroke-width='2' stroke='" << s.colour << "'"
        << (s.dashed ? " stroke-dasharray='5 3'" : "") << " points='";
    for (const auto& [x, y] : s.points) svg << X(x) << ',' << Y(y) << ' ';
    svg << "'/>\n";
    for (const auto& [x, y] : s.points)
      svg << "<circle r='2.5' fill='" << s.colour << "' cx='" << X(x) << "' cy='" << Y(y)
          << "'/>\n";
  }
}

std::string plot(const std::vector<Parameters>& sets, const StudyRun& study) {
  const std::vector<std::size_t> series = lpf1Series(sets);
  const auto errorPanel = [&](const std::string& title, const std::string& xLabel,
                              const std::vector<Band>& bands, FibreFilter (*in)(Band)) {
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
      Series median{colours[k % std::size(colours)], false, {}};
      Series high{colours[k % std::size(colours)], true, {}};
      for (const Band& band : bands) {
        const Tally t = tally(study, series[k], in(band));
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
      const Tally t = tally(study, series[k], noiseIn(band));
      measured.points.push_back({band.middle(), 100.0 * t.measured / std::max(t.fibres, 1)});
      ok.points.push_back({band.middle(), 100.0 * t.ok / std::max(t.fibres, 1)});
    }
    share.series.push_back(measured);
    share.series.push_back(ok);
  }

  const int width = 3 * PanelWidth, height = PanelHeight + 30;
  std::ostringstream svg;
  svg.precision(6);
  svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << width << "' height='" << height
      << "' viewBox='0 0 " << width << ' ' << height
      << "' font-family='sans-serif' font-size='11'>\n<rect width='100%' height='100%' "
         "fill='white'/>\n";
  drawPanel(svg, byNoise, 0, 0);
  drawPanel(svg, byBlur, PanelWidth, 0);
  drawPanel(svg, share, 2 * PanelWidth, 0);
  // The legend: one colour per LPF1, the line's dash for the figure.
  double x = 10;
  const double y = PanelHeight + 10;
  for (std::size_t k = 0; k < series.size(); ++k) {
    svg << "<line x1='" << x << "' x2='" << x + 20 << "' y1='" << y << "' y2='" << y
        << "' stroke-width='2' stroke='" << colours[k % std::size(colours)] << "'/>\n";
    svg << "<text x='" << x + 24 << "' y='" << y + 4 << "'>LPF1 " << sets[series[k]].lpf1
        << "</text>\n";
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
  md << "| parameters | measured | median error (px) | 95th percentile (px) | largest error (px) | "
        "wrong (> 2 px) |\n|---|---:|---:|---:|---:|---:|\n";
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const Tally t = tally(run, s);
    md << "| " << setName(sets[s]) << " | " << t.measured << " of " << t.fibres << " ("
       << percent(t.measured, t.fibres) << ") | " << fixed(t.quantile(0.5), 4) << " | "
       << fixed(t.quantile(0.95), 4) << " | " << fixed(t.quantile(1.0), 2) << " | " << t.wrong
       << " |\n";
  }
}

void bandTable(std::ostringstream& md, const std::vector<Parameters>& sets, const StudyRun& run,
               const std::string& what, const std::vector<Band>& bands, FibreFilter (*in)(Band)) {
  const std::vector<std::size_t> series = lpf1Series(sets);
  md << "| " << what;
  for (const std::size_t s : series) md << " | LPF1 " << sets[s].lpf1;
  md << " |\n|---";
  for (std::size_t k = 0; k < series.size(); ++k) md << "|---:";
  md << "|\n";
  for (const Band& band : bands) {
    md << "| " << band.label();
    for (const std::size_t s : series) {
      const Tally t = tally(run, s, in(band));
      md << " | " << percent(t.measured, t.fibres) << ", " << fixed(t.quantile(0.5), 3) << " px";
    }
    md << " |\n";
  }
}

struct VerdictHits {
  int wrong = 0, wrongSuspect = 0, right = 0, rightSuspect = 0;
};

VerdictHits verdictTable(std::ostringstream& md, const std::vector<Parameters>& sets,
                         const StudyRun& run) {
  VerdictHits all;
  md << "| parameters | wrong widths | of them suspect | right widths | of them suspect | "
        "in between | of them suspect |\n|---|---:|---:|---:|---:|---:|---:|\n";
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const Tally t = tally(run, s);
    md << "| " << setName(sets[s]) << " | " << t.wrong << " | " << t.wrongSuspect << " | "
       << t.right << " | " << t.rightSuspect << " (" << percent(t.rightSuspect, t.right) << ") | "
       << t.between << " | " << t.betweenSuspect << " |\n";
    all.wrong += t.wrong;
    all.wrongSuspect += t.wrongSuspect;
    all.right += t.right;
    all.rightSuspect += t.rightSuspect;
  }
  return all;
}

// How many wrong and right widths of the whole study set each part of the rule flags.
void rulePartTable(std::ostringstream& md, const StudyRun& run) {
  struct Part {
    std::string name;
    int wrong = 0, wrongAlone = 0, right = 0;
  };
  Part parts[] = {{"lines not parallel (`angle_deg`)"},
                  {"a band's points scattered (`upper_rms_px`, `lower_rms_px`)"},
                  {"a band too short (`upper_span`, `lower_span`)"}};
  const auto partOf = [](SuspectReason reason) {
    switch (reason) {
      case SuspectReason::NotParallel:
        return 0;
      case SuspectReason::UpperShort:
      case SuspectReason::LowerShort:
        return 2;
      default:
        return 1;
    }
  };
  for (const auto& trials : run.trials)
    for (const Trial& t : trials) {
      if (!t.measured) continue;
      bool flags[3] = {false, false, false};
      for (const SuspectReason reason : suspectReasons(t.measurement.quality))
        flags[partOf(reason)] = true;
      const int count = flags[0] + flags[1] + flags[2];
      for (int k = 0; k < 3; ++k) {
        if (!flags[k]) continue;
        if (t.error > WrongBeyond) {
          ++parts[k].wrong;
          parts[k].wrongAlone += count == 1;
        } else if (t.error <= RightWithin) {
          ++parts[k].right;
        }
      }
    }
  md << "| part of the rule | wrong widths it flags | of them by this part alone | right widths it "
        "flags |\n|---|---:|---:|---:|\n";
  for (const Part& part : parts)
    md << "| " << part.name << " | " << part.wrong << " | " << part.wrongAlone << " | "
       << part.right << " |\n";
}

std::string hitSentence(const VerdictHits& hits) {
  return std::to_string(hits.wrongSuspect) + " of the " + std::to_string(hits.wrong) +
         " wrong widths are suspect, and " + std::to_string(hits.rightSuspect) + " of the " +
         std::to_string(hits.right) + " right widths (" + percent(hits.rightSuspect, hits.right) +
         ")" +
         (hits.wrongSuspect == hits.wrong && hits.rightSuspect * 50 <= hits.right
              ? ": the target (every wrong width suspect, at most 2 % of the right ones) is met."
              : ": the target (every wrong width suspect, at most 2 % of the right ones) is NOT "
                "met.");
}

// The largest figures of right widths and the smallest of wrong ones, over every set.
std::string figureRanges(const StudyRun& run) {
  double rightAngle = 0, rightRms = 0, rightSpan = 1, rightRatio = 1, wrongSpan = 0;
  for (const auto& trials : run.trials)
    for (const Trial& t : trials) {
      if (!t.measured) continue;
      const FitQuality& q = t.measurement.quality;
      const double span = std::min(q.upperSpan, q.lowerSpan);
      if (t.error > WrongBeyond) wrongSpan = std::max(wrongSpan, span);
      if (t.error > RightWithin) continue;
      rightAngle = std::max(rightAngle, q.angleDeg);
      rightRms = std::max({rightRms, q.upperRmsPx, q.lowerRmsPx});
      rightSpan = std::min(rightSpan, span);
      rightRatio = std::min(rightRatio, q.countRatio);
    }
  return "On the study set the right widths have at most " + fixed(rightAngle, 3) +
         "° between their lines, at most " + fixed(rightRms, 2) +
         " px RMS in either band, bands that span at least " + fixed(rightSpan, 2) +
         " of the width, and count ratios down to " + fixed(rightRatio, 2) +
         "; every wrong width has a band that spans at most " + fixed(wrongSpan, 2) +
         " of it. The count ratio is not part of the rule: the bands that make it small are "
         "flagged by their RMS or their span already.";
}

std::string choosingParagraph(const std::vector<Parameters>& sets, const StudyRun& study) {
  double rightSpread = 0.0;
  std::size_t best = sets.size();
  double bestShare = -1.0;
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const Tally t = tally(study, s);
    const double share = double(t.measured) / std::max(t.fibres, 1);
    if (t.wrong == 0 && share > bestShare) {
      best = s;
      bestShare = share;
    }
    Tally right;
    for (const auto& trials : study.trials)
      if (trials[s].measured && trials[s].error <= RightWithin) right.add(trials[s]);
    rightSpread = std::max(rightSpread, right.quantile(0.95));
  }
  const Tally first = tally(study, 0);
  std::string text = "With " + setName(sets[0]) + ", " + percent(first.measured, first.fibres) +
                     " of the pictures get a width and " + std::to_string(first.wrong) +
                     " of these are wrong. ";
  if (best < sets.size()) {
    const Tally t = tally(study, best);
    text += setName(sets[best]) + " measures the most pictures without a wrong width (" +
            percent(t.measured, t.fibres) + "). ";
  }
  return text + "In every set 95 % of the right widths lie within " + fixed(rightSpread, 3) +
         " px of the truth: the parameters decide how many noisy pictures get a width and how "
         "many of those are wrong, hardly how exact the right ones are.";
}

}  // namespace

void writeReport(const fs::path& folder, const std::vector<Parameters>& sets,
                 const StudyRun& study, const StudyRun& fresh, const std::string& commandLine) {
  std::ostringstream md;
  md << "# Accuracy of the measured width\n\n"
        "<!-- Written by the accuracy study (tools/accuracy_report.cpp): edit the tool, not this page. -->\n\n"
        "How far the measured width lies from the true width on synthetic fibres of known "
        "width, how many pictures each parameter set measures, and how well the quality verdict "
        "(`ok` or `suspect`) tells right widths from wrong ones. To measure again:\n\n"
        "    cmake --build build --target accuracy-study\n"
        "    build/tools/"
     << commandLine.substr(commandLine.find("accuracy-study"))
     << "\n\n"
        "The pictures are drawn anew from their seeds, so every run gives this page again.\n\n"
        "## The pictures\n\n"
     << study.fibres.size() << " fibres from seed " << study.seed
     << ", drawn by the sample pictures' drawing (`tools/fibre_picture.cpp`):\n\n"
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
        "## Results\n\n";
  resultTable(md, sets, study);
  md << "\n![Median and 95th percentile of the error against noise and edge blur, and the share "
        "of pictures measured, for each LPF1](accuracy.svg)\n\n"
        "Measured share and median error by noise (LPF2 "
     << sets[0].lpf2 << ", threshold " << sets[0].prah << "):\n\n";
  bandTable(md, sets, study, "noise σ", noiseBands, noiseIn);
  md << "\nBy edge blur:\n\n";
  bandTable(md, sets, study, "edge blur (px)", blurBands, blurIn);

  md << "\n## The quality verdict\n\n"
        "Every measured width gets the figures `angle_deg` (the angle between the two fitted "
        "lines), `upper_rms_px` and `lower_rms_px` (the root mean square perpendicular distance "
        "of each band's points from its line), `count_ratio` (the smaller band's point count "
        "over the larger one's) and `upper_span` and `lower_span` (the share of the picture's "
        "columns each band reaches across). A width is `suspect` when\n\n"
        "- `angle_deg` > "
     << MaxParallelAngleDeg << ", or\n- `upper_rms_px` or `lower_rms_px` > " << MaxBandRmsPx
     << ", or\n- `upper_span` or `lower_span` < " << MinBandSpan
     << ",\n\nand `ok` otherwise. Wrong widths come from a band that is not the fibre's edge: "
        "a speck of noise found first on the middle column gives a short band whose line runs "
        "at any angle, and a band that has run into the noise gives a wide cloud of points. "
     << figureRanges(study)
     << " The thresholds were chosen on this set and on 3000 fibres from seed 4242 "
        "(`--count 3000 --seed 4242`) to lie between the right and the wrong widths with a "
        "margin on both sides.\n\n"
        "On the study set:\n\n";
  const VerdictHits studyHits = verdictTable(md, sets, study);
  md << "\n"
     << hitSentence(studyHits)
     << "\n\nEach part of the rule over all parameter sets of the study set:\n\n";
  rulePartTable(md, study);
  md << "\n### A fresh set\n\n"
     << fresh.fibres.size() << " other fibres from seed " << fresh.seed
     << ", drawn the same way but never looked at when the thresholds were chosen:\n\n";
  resultTable(md, sets, fresh);
  md << "\n";
  const VerdictHits freshHits = verdictTable(md, sets, fresh);
  md << "\n"
     << hitSentence(freshHits) << "\n\n## Choosing the parameters\n\n"
     << choosingParagraph(sets, study)
     << " On noisy pictures raise LPF1 to 4 or 8 and leave the threshold at 42 or above. A "
        "`suspect` width is a hint to measure that picture again with a larger LPF1 rather "
        "than a width to keep.\n";

  writeFileText((folder / "accuracy.svg").string(), plot(sets, study));
  writeFileText((folder / "accuracy.md").string(), md.str());
}

}  // namespace merovac::study
