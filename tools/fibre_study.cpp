// The study of every fibre (--fibres all): drawn mats of known fibres, measured, and the page
// docs/fibres.md written from what was found:
//   fibre-study [--mats N] [--seed S] [--fresh-seed S] [FOLDER]   (default: docs)
// Two drawings: the mat drawer of the tests (tools/fibre_mat.hpp: a union of capsules sampled
// 4 x 4 per pixel, Gaussian blur and noise) and a second one written here differently (each
// pixel's share from its distance to the nearest centreline, fibres that absorb light so that
// an overlap is darker, arcs from border to border, a box blur three times, triangular noise).
// Beside the measurement, a plain peer: the same threshold and skeleton, the width twice the
// distance map at the skeleton less one pixel, no verdict.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "fibres/all_fibres.hpp"
#include "fibres/distance_map.hpp"
#include "fibres/skeleton.hpp"
#include "tools/fibre_mat.hpp"

namespace {

using namespace merovac;
using samples::MatFibre;
using samples::MatLook;
using samples::MatPoint;
using samples::NoiseSource;

// Every plane in the study has this size. The drawing planes are indexed row by row, y * W + x,
// and only Mat::green is stored column by column. The diagonal is 1000 px, which the 1100 px half
// length in layFibres has to exceed if a fibre is to leave the picture at both ends; a larger
// picture needs longer fibres.
constexpr int W = 800, H = 600;

// One row of the tables: how many fibres a mat gets, how they lie and what spoils the picture. The
// same description drives both drawings, though each reads some of the fields in its own way.
struct Kind {
  const char* name;
  int fewest, most;     // fibres
  double thinnest, widest;
  // A value of 1 is not allowed: layFibres spaces the classes by dividing by widthClasses - 1.
  int widthClasses;     // 0: any width in the range, else 2 or 3 widths
  bool aligned;
  double bendPx;        // the most
  // The blur is a Gaussian sigma for the mat drawer, but in drawAbsorbing it only chooses between
  // two box sizes. The charging is the width in px of the bright band inside each edge, and any
  // value above 0 also switches the mat to bright fibres on a dark ground.
  double blur, noise, ramp, charging;
  int jpeg;
};

// The position of a row matters. Its index enters each mat's seed in run, so a row inserted in the
// middle redraws every kind after it, and table and goals pair a Drawing's tallies with these rows
// by the same index. The most fibres of a row also decides which goals count it: up to 20 is
// sparse, above 80 is left out of most of them.
const Kind kinds[] = {
    {"sparse", 5, 20, 10, 30, 0, false, 0, 1.0, 3, 0, 0, 0},
    {"sparse aligned", 5, 20, 10, 30, 0, true, 0, 1.0, 3, 0, 0, 0},
    {"medium", 40, 80, 8, 20, 0, false, 0, 1.0, 3, 0, 0, 0},
    {"medium aligned", 40, 80, 8, 20, 0, true, 0, 1.0, 3, 0, 0, 0},
    {"two or three widths", 20, 40, 8, 28, 3, false, 0, 1.0, 3, 0, 0, 0},
    {"bent", 10, 30, 10, 24, 0, false, 60, 1.0, 3, 0, 0, 0},
    {"blur 2, noise 10", 20, 40, 10, 30, 0, false, 0, 2.0, 10, 0, 0, 0},
    {"uneven light", 20, 40, 10, 30, 0, false, 0, 1.0, 3, 0.4, 0, 0},
    {"JPEG 60", 20, 40, 10, 30, 0, false, 0, 1.0, 3, 0, 0, 60},
    {"SEM-like edges", 10, 30, 10, 30, 0, false, 0, 1.0, 5, 0, 2.0, 0},
    {"dense", 100, 200, 6, 14, 0, false, 0, 1.0, 3, 0, 0, 0},
};

struct Mat {
  std::vector<MatFibre> fibres;
  Polarity polarity = Polarity::Dark;  // as drawn
  std::vector<std::uint8_t> green;  // column by column
};

// Where the fibres lie: their widths and centrelines, by the kind, from `random`.
std::vector<MatFibre> layFibres(const Kind& kind, NoiseSource& random, bool arcs) {
  // Both ends can occur: for 5 to 20 fibres the factor is 16, and since next() stays below 1 the
  // sum runs from 5 to 20.
  const int count = kind.fewest + int(random.next() * double(kind.most - kind.fewest + 1));
  std::vector<double> classes;
  // The classes are spaced evenly with both ends included: 3 classes from 8 to 28 px are 8, 18 and
  // 28. With 0 classes the list stays empty, which tells the loop below to draw any width in the
  // range.
  for (int c = 0; c < kind.widthClasses; ++c)
    classes.push_back(kind.thinnest + (kind.widest - kind.thinnest) * double(c) / double(kind.widthClasses - 1));
  // Drawn even when the kind is not aligned, just as the bend is drawn when bendPx is 0. The count
  // of random numbers used therefore does not depend on `arcs`, and one seed gives both drawings
  // the same widths, angles, places and bends.
  const double mainAngle = 180.0 * random.next();
  std::vector<MatFibre> fibres;
  for (int k = 0; k < count; ++k) {
    const double width = classes.empty() ? kind.thinnest + (kind.widest - kind.thinnest) * random.next()
                                         : classes[std::size_t(random.next() * double(classes.size()))];
    // An aligned fibre lies within 8 degrees of the main angle, the others anywhere in the half
    // turn that covers all directions of a line.
    const double angle = kind.aligned ? mainAngle + 16.0 * (random.next() - 0.5) : 180.0 * random.next();
    const double bend = kind.bendPx * (2.0 * random.next() - 1.0);
    const double x = W * random.next(), y = H * random.next();
    if (!arcs) {
      fibres.push_back(samples::straightFibre(x, y, angle, width, 1100.0, bend));
      continue;
    }
    // An arc through (x, y): its chord along the angle, its sagitta the bend, in 2 px steps.
    MatFibre f;
    f.width = width;
    // The sine is negated because y grows downward, so a positive angle turns anticlockwise as
    // seen in the picture.
    const double a = angle * std::numbers::pi / 180.0, dx = std::cos(a), dy = -std::sin(a);
    // A bend of 0 would divide by zero in the radius. The tiny sagitta gives a radius of about
    // 6e14 px instead, an arc that is straight at any scale the picture can show.
    const double half = 1100.0, sagitta = bend == 0.0 ? 1e-9 : bend;
    // The radius of the circle through a chord of length 2 * half whose middle stands `sagitta`
    // away from it. It takes the sagitta's sign, so a negative bend curves the other way; for a
    // bend of 60 it is about 10113 px.
    const double radius = (half * half + sagitta * sagitta) / (2.0 * sagitta);
    for (double s = -half; s <= half; s += 2.0) {
      // The arc's drop from its middle, 0 at s = 0 and equal to the sagitta at both ends. The
      // point is then moved off the chord by sagitta - across: by the full bend in the middle and
      // by nothing at the ends. The max guards the root against a slightly negative argument from
      // rounding.
      const double across = radius - std::copysign(std::sqrt(std::max(0.0, radius * radius - s * s)), radius);
      f.centreline.push_back({x + s * dx - (sagitta - across) * dy, y + s * dy + (sagitta - across) * dx});
    }
    fibres.push_back(std::move(f));
  }
  return fibres;
}

// The point is projected onto the line through a and b, and t is clamped so that beyond an end the
// distance is taken to that end. A piece of no length has t = 0 and counts as the point a.
double distanceToPiece(double px, double py, const MatPoint& a, const MatPoint& b) {
  const double vx = b.x - a.x, vy = b.y - a.y, l2 = vx * vx + vy * vy;
  const double t = l2 > 0 ? std::clamp(((px - a.x) * vx + (py - a.y) * vy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(px - a.x - t * vx, py - a.y - t * vy);
}

// Each fibre's distance from its centreline, in the cells within `reach` of it: a plane that
// a stamp per cell resets fibre by fibre, and the cells the fibre reached.
class FibreDistances {
 public:
  // No cell has been reached yet: the stamp -1 matches no fibre as long as the ids passed to `of`
  // are 0 or more.
  FibreDistances() : distance_(std::size_t(W) * H, 1e9), stamp_(std::size_t(W) * H, -1) {}

  // Visits the bounding box of each centreline piece widened by `reach` and keeps the smallest
  // distance per cell. Distances up to `reach` are exact; a returned cell in a box's corner may be
  // further away, with a distance that is too large, so callers must test the value. Each fibre
  // needs an id different from the earlier ones, or old distances would be kept. The returned list
  // is overwritten by the next call.
  const std::vector<std::size_t>& of(const MatFibre& fibre, int id, double reach) {
    touched_.clear();
    for (std::size_t k = 0; k + 1 < fibre.centreline.size(); ++k) {
      const MatPoint &a = fibre.centreline[k], &b = fibre.centreline[k + 1];
      const int x0 = std::max(0, int(std::min(a.x, b.x) - reach)), x1 = std::min(W - 1, int(std::max(a.x, b.x) + reach));
      const int y0 = std::max(0, int(std::min(a.y, b.y) - reach)), y1 = std::min(H - 1, int(std::max(a.y, b.y) + reach));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const std::size_t i = std::size_t(y) * W + std::size_t(x);
          // The first visit by this fibre clears what an earlier fibre left and lists the cell
          // once, although the boxes of neighbouring pieces overlap. This spares resetting the
          // whole plane for each fibre.
          if (stamp_[i] != id) {
            stamp_[i] = id;
            distance_[i] = 1e9;
            touched_.push_back(i);
          }
          distance_[i] = std::min(distance_[i], distanceToPiece(x, y, a, b));
        }
    }
    return touched_;
  }
  // Meaningful only for the cells the latest call of `of` returned; others hold an earlier fibre's
  // distance or 1e9.
  double at(std::size_t i) const { return distance_[i]; }

 private:
  std::vector<double> distance_;
  std::vector<int> stamp_;
  std::vector<std::size_t> touched_;
};

// The second drawing: every pixel's share of each fibre from its distance to the centreline
// (a 1 px ramp), light absorbed fibre by fibre, a box blur three times, triangular noise.
std::vector<double> drawAbsorbing(const std::vector<MatFibre>& fibres, const Kind& kind, std::uint64_t seed) {
  // One fibre lets 0.3 of the light through: the ground of 210 becomes 63 under one fibre and 18.9
  // where two overlap.
  const double background = 210.0, transmission = 0.3;
  std::vector<double> light(std::size_t(W) * H, 1.0), band(std::size_t(W) * H, 0.0);
  FibreDistances distances;
  for (std::size_t n = 0; n < fibres.size(); ++n) {
    const double half = fibres[n].width / 2.0;
    for (std::size_t i : distances.of(fibres[n], int(n), half + 2.0)) {
      const double d = distances.at(i);
      // The share is 0.5 exactly at the geometric edge, so the ramp does not shift the true width:
      // at half a pixel inside it is 1, at half a pixel outside 0. The reach of half + 2 therefore
      // covers every cell with a share.
      const double share = std::clamp(half - d + 0.5, 0.0, 1.0);
      light[i] *= 1.0 - share * (1.0 - transmission);
      // The maximum, not a sum, so that crossing bands are no brighter than one. Only cells inside
      // the geometric edge qualify, which makes their share at least 0.5.
      if (kind.charging > 0.0 && d < half && d > half - kind.charging) band[i] = std::max(band[i], share);
    }
  }
  std::vector<double> levels(light.size());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const std::size_t i = std::size_t(y) * W + std::size_t(x);
      // With a ramp of 0.4 the factor falls from 1.2 in the top row to about 0.8 in the bottom
      // one. The inverted levels under the SEM are 45 for the ground and 192 for a single fibre,
      // plus up to 60 in its edge band.
      const double ramp = 1.0 - kind.ramp * (double(y) / H - 0.5);
      // Under the SEM the light inverted: bright fibres, brighter at their edges.
      levels[i] = ramp * (kind.charging > 0.0 ? 255.0 - background * light[i] + 60.0 * band[i] : background * light[i]);
    }
  // A box of 2r + 1 three times has the variance of a Gaussian of sigma sqrt(r (r + 1)).
  const int r = kind.blur >= 2.0 ? 2 : 1;
  // Each pass blurs along x and then along y, which together make a square box. With r = 1 the
  // three passes give a sigma of about 1.41 px, with r = 2 about 2.45 px.
  for (int pass = 0; pass < 3; ++pass)
    for (int axis = 0; axis < 2; ++axis) {
      // The sums must read the levels from before this step, so the result goes to a second plane
      // and the two are swapped afterwards.
      std::vector<double> next(levels.size());
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          double sum = 0.0;
          for (int k = -r; k <= r; ++k) {
            // Beyond the border the edge pixel is repeated, so there are always 2r + 1 terms and
            // the picture does not darken towards its edges.
            const int xx = axis == 0 ? std::clamp(x + k, 0, W - 1) : x, yy = axis == 1 ? std::clamp(y + k, 0, H - 1) : y;
            sum += levels[std::size_t(yy) * W + std::size_t(xx)];
          }
          next[std::size_t(y) * W + std::size_t(x)] = sum / double(2 * r + 1);
        }
      levels.swap(next);
    }
  // The noise comes after the blur, which would otherwise smooth it and lower its standard
  // deviation.
  NoiseSource random(seed);
  // Triangular noise of the same standard deviation: peak sqrt(6) sigma.
  for (double& v : levels) v += kind.noise * std::sqrt(6.0) * (random.next() - random.next());
  return levels;
}

// Draws one mat with its truth. The layout comes from `seed` and the picture's noise from seed +
// 7, so the choice of drawing does not disturb where the fibres lie. Both drawings end in an
// interleaved picture of three bytes a pixel, from which only the green channel is measured.
Mat drawnMat(const Kind& kind, std::uint64_t seed, bool second) {
  NoiseSource random(seed);
  Mat mat;
  mat.fibres = layFibres(kind, random, second);
  mat.polarity = kind.charging > 0.0 ? Polarity::Bright : Polarity::Dark;
  std::vector<std::uint8_t> bgr;
  if (!second) {
    // Under the SEM bright fibres on a dark ground, brighter still just inside their edges.
    const bool sem = kind.charging > 0.0;
    // The ground and the fibre swap brightness under the SEM in step with the polarity set above;
    // changing one without the other would have the mat measured for the wrong kind of fibre.
    MatLook look{.width = W, .height = H, .background = sem ? 40 : 200, .fibre = sem ? 170 : 60,
                 .chargingWidth = kind.charging, .chargingLevel = sem ? 70.0 : 0.0,
                 .rampShare = kind.ramp, .blur = kind.blur, .noise = kind.noise, .jpegQuality = kind.jpeg, .seed = seed + 7};
    bgr = samples::drawMat(mat.fibres, look);
  } else {
    const std::vector<double> levels = drawAbsorbing(mat.fibres, kind, seed + 7);
    bgr.resize(levels.size() * 3);
    for (std::size_t i = 0; i < levels.size(); ++i)
      bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = std::uint8_t(std::clamp(std::lround(levels[i]), 0L, 255L));
    // Only the green channel goes through the block quantisation here, since nothing reads the
    // other two.
    if (kind.jpeg > 0) samples::jpegBlocks(bgr, W, H, 1, kind.jpeg);
  }
  // Turns the row by row picture into the column by column order in which measureMat hands the
  // cells to the GreyPlane.
  mat.green.resize(std::size_t(W) * H);
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) mat.green[std::size_t(x) * H + std::size_t(y)] = bgr[(std::size_t(y) * W + std::size_t(x)) * 3 + 1];
  return mat;
}

// The drawn fibre a measured piece belongs to: the nearest centreline to its middle within
// 3 px, its direction within 15 degrees.
int matchOf(const std::vector<MatFibre>& fibres, double cx, double cy, double ux, double uy) {
  // The result stays -1 when no centreline is closer than 3 px and close enough in direction.
  int best = -1;
  double bestDistance = 3.0;
  for (std::size_t f = 0; f < fibres.size(); ++f)
    for (std::size_t k = 0; k + 1 < fibres[f].centreline.size(); ++k) {
      const MatPoint &a = fibres[f].centreline[k], &b = fibres[f].centreline[k + 1];
      const double d = distanceToPiece(cx, cy, a, b);
      if (d >= bestDistance) continue;
      const double vx = b.x - a.x, vy = b.y - a.y, l = std::hypot(vx, vy);
      // (ux, uy) must have length 1, so that the product is the cosine of the angle between the
      // two directions. Its absolute value makes opposite directions equal. A nearer centreline
      // with the wrong direction is skipped before it can lower bestDistance, so at a crossing it
      // does not hide the right fibre.
      if (std::abs(vx / l * ux + vy / l * uy) < std::cos(15.0 * std::numbers::pi / 180.0)) continue;
      bestDistance = d;
      best = int(f);
    }
  return best;
}

// A drawn fibre's centreline every pixel, inside the picture by its half width plus 3 px and
// further from every other fibre's centreline than half their widths' sum plus 3 px: where a
// width is defined.
struct Sample {
  int fibre;
  double x, y;
};
std::vector<Sample> samplesOutsideJunctions(const std::vector<MatFibre>& fibres) {
  // Per cell the two fibres whose edges come nearest (distance to the centreline less the half
  // width), within 40 px of their centrelines.
  struct Nearest {
    double value = 1e9;
    int fibre = -1;
  };
  // Two entries per cell are enough: one may be the sampled fibre itself, and the other is then
  // its nearest neighbour.
  std::vector<std::array<Nearest, 2>> nearest(std::size_t(W) * H);
  FibreDistances distances;
  for (std::size_t f = 0; f < fibres.size(); ++f)
    for (std::size_t i : distances.of(fibres[f], int(f), fibres[f].width / 2.0 + 40.0)) {
      // The distance to the fibre's edge, negative inside it. Ranking by edges lets a wide fibre
      // count as nearer than a thin one whose centreline is closer.
      const double own = distances.at(i) - fibres[f].width / 2.0;
      std::array<Nearest, 2>& n = nearest[i];
      if (own < n[0].value) {
        n[1] = n[0];
        n[0] = {own, int(f)};
      } else if (own < n[1].value) {
        n[1] = {own, int(f)};
      }
    }
  std::vector<Sample> out;
  for (std::size_t f = 0; f < fibres.size(); ++f) {
    const MatFibre& fibre = fibres[f];
    for (std::size_t k = 0; k + 1 < fibre.centreline.size(); ++k) {
      const MatPoint &a = fibre.centreline[k], &b = fibre.centreline[k + 1];
      // Samples lie about a pixel apart, and the end of a piece is left to the next one, so a
      // shared point is not counted twice.
      const int steps = std::max(1, int(std::hypot(b.x - a.x, b.y - a.y)));
      for (int s = 0; s < steps; ++s) {
        const double x = a.x + (b.x - a.x) * s / steps, y = a.y + (b.y - a.y) * s / steps;
        const double margin = fibre.width / 2.0 + 3.0;
        // The margin keeps the whole width inside the picture and also keeps the rounded
        // coordinates below within the plane.
        if (x < margin || y < margin || x > W - 1 - margin || y > H - 1 - margin) continue;
        const std::array<Nearest, 2>& n = nearest[std::size_t(std::lround(y)) * W + std::size_t(std::lround(x))];
        const Nearest& other = n[0].fibre == int(f) ? n[1] : n[0];
        // An example: for fibres 10 and 20 px wide the other's value is its centreline distance
        // less 10, which must exceed 5 + 3, so the centrelines are more than 18 px apart. A cell
        // no other fibre reached has 1e9 and passes; the 40 px searched are well above the 3 px
        // plus half width asked for here.
        if (other.value > fibre.width / 2.0 + 3.0) out.push_back({int(f), x, y});
      }
    }
  }
  return out;
}

// What the kind's mats gave.
struct Tally {
  // `covered` counts ok segments whose error is within their own stated uncertainty. matsWithMean
  // leaves out mats without a matched ok segment, so they count neither for nor against the mean.
  int mats = 0, fibres = 0, segments = 0, ok = 0, wrongOk = 0, covered = 0, matsWithMean = 0, matsMeanGood = 0;
  int autoRight = 0;  // mats whose polarity --polarity auto finds
  std::vector<double> errors, peerErrors;
  // Lengths are counts of centreline samples, so each is a share of `length` once divided by it.
  double length = 0, okLength = 0, within = 0, peerWithin = 0;
  std::vector<double> meanErrors;  // per mat and width class: mean of ok widths - truth
};

// Takes the value at the nearest rank, without interpolation: of 20 values the 0.95 quantile is
// the one at index 18, from 18.05 rounded. The vector is passed by value because sorting must not
// reorder the tally's list. An empty list gives 0.
double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

// Measures one mat and adds to the tally in three steps: the survey's ok segments are matched to
// drawn fibres, the peer measures the same mask, and both are then held against the samples of
// every fibre's centreline. Segments that are not ok count only in the total.
void measureMat(const Kind& kind, const Mat& mat, Tally& tally) {
  GreyPlane green(W, H);
  green.cells = mat.green;
  // Measured as a lab that knows its fibres would ask (--polarity dark or bright); whether auto
  // would have found the same is counted on its own.
  const FibreSurvey survey = measureAllFibres(green, mat.polarity);
  tally.autoRight += findFibreMask(green, Polarity::Auto).polarity == mat.polarity;
  ++tally.mats;
  tally.fibres += int(mat.fibres.size());
  // Each ok segment: its fibre, its error, where its groups lie.
  struct Piece {
    int fibre;
    double error;
    std::vector<MatPoint> points;
  };
  std::vector<Piece> ok, peer;
  // Per width class, each ok segment's width less its fibre's. A mat of one width has one
  // class, and so has a mat of widths spread over a range: its ok widths' mean against the mean
  // of their fibres' widths.
  std::map<double, std::vector<double>> byClass;
  for (const FibreSegment& s : survey.segments) {
    ++tally.segments;
    if (!s.ok()) continue;
    ++tally.ok;
    // The survey's y direction is negated to fit matchOf, which compares with centrelines whose y
    // grows downward. The peer's direction comes from pixel differences and needs no change of
    // sign.
    const int f = matchOf(mat.fibres, s.centreX, s.centreY, s.directionX, -s.directionY);
    // An ok segment that matches no fibre gets an error no limit admits: it counts as wrong and as
    // not covered, and is then left out of the error quantiles and the means, which it would
    // swamp.
    const double error = f < 0 ? 1e9 : s.widthPx - mat.fibres[std::size_t(f)].width;
    if (std::abs(error) > 2.0) ++tally.wrongOk;
    if (std::abs(error) <= s.uncertaintyPx) ++tally.covered;
    if (f < 0) continue;
    tally.errors.push_back(std::abs(error));
    Piece p{f, error, {}};
    // The points are the middles between paired edge points, so the two edge lists must be equally
    // long.
    for (std::size_t k = 0; k < s.firstEdge.size(); ++k)
      p.points.push_back({(s.firstEdge[k].x + s.secondEdge[k].x) / 2, (s.firstEdge[k].y + s.secondEdge[k].y) / 2});
    ok.push_back(std::move(p));
    // The drawn width itself is the key. Comparing doubles exactly works because all fibres of a
    // class copy the same value; where widths spread over a range the single key 0 gathers them
    // all. The error keeps its sign here, so that opposite errors cancel in the mean.
    byClass[kind.widthClasses > 0 ? mat.fibres[std::size_t(f)].width : 0.0].push_back(error);
  }
  // The peer: the same skeleton's pieces, each's width 2 d - 1 from the distance map's median.
  const FibreMask mask = findFibreMask(green, mat.polarity);
  const ColumnPlane<std::int32_t> distance = squaredDistanceMap(mask.mask);
  for (const SkeletonPath& path : skeletonPaths(thinToSkeleton(mask.mask), distance)) {
    // Short pieces are dropped, as too few pixels give a poor median and direction.
    if (path.pixels.size() < 8) continue;
    std::vector<double> d;
    // The map holds squared distances, so the root is taken before the median.
    for (const Pixel& p : path.pixels) d.push_back(std::sqrt(double(distance(p.x, p.y))));
    std::nth_element(d.begin(), d.begin() + long(d.size() / 2), d.end());
    const Pixel& a = path.pixels.front();
    const Pixel& b = path.pixels.back();
    const Pixel& m = path.pixels[path.pixels.size() / 2];
    // The direction runs from the path's first pixel to its last. A path that ends where it began
    // has none and is skipped, which also avoids dividing by zero.
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    if (l == 0.0) continue;
    const int f = matchOf(mat.fibres, m.x, m.y, (b.x - a.x) / l, (b.y - a.y) / l);
    if (f < 0) continue;
    // A median distance of 5 px, for example, gives a width of 9 px.
    const double error = 2.0 * d[d.size() / 2] - 1.0 - mat.fibres[std::size_t(f)].width;
    tally.peerErrors.push_back(std::abs(error));
    Piece p{f, error, {}};
    for (const Pixel& q : path.pixels) p.points.push_back({double(q.x), double(q.y)});
    peer.push_back(std::move(p));
  }
  // Each fibre's measured points, for the samples of its own centreline.
  std::vector<std::vector<const Piece*>> okOf(mat.fibres.size()), peerOf(mat.fibres.size());
  for (const Piece& p : ok) okOf[std::size_t(p.fibre)].push_back(&p);
  for (const Piece& p : peer) peerOf[std::size_t(p.fibre)].push_back(&p);
  for (const Sample& s : samplesOutsideJunctions(mat.fibres)) {
    tally.length += 1.0;
    // A sample counts as measured when a piece matched to its own fibre has a point within
    // `reach`; with withinHalf, pieces whose width is more than 0.5 px off are passed over. The
    // reach is 6 px for the survey's groups and 1.5 px for the peer, whose points are the
    // skeleton's pixels themselves.
    const auto coveredBy = [&](const std::vector<const Piece*>& pieces, double reach, bool withinHalf) {
      for (const Piece* p : pieces) {
        if (withinHalf && std::abs(p->error) > 0.5) continue;
        for (const MatPoint& q : p->points)
          if (std::hypot(q.x - s.x, q.y - s.y) <= reach) return true;
      }
      return false;
    };
    tally.okLength += coveredBy(okOf[std::size_t(s.fibre)], 6.0, false);
    tally.within += coveredBy(okOf[std::size_t(s.fibre)], 6.0, true);
    tally.peerWithin += coveredBy(peerOf[std::size_t(s.fibre)], 1.5, true);
  }
  if (!byClass.empty()) {
    ++tally.matsWithMean;
    bool good = true;
    // One class whose mean is off fails the whole mat, so a mat with three widths must get all
    // those it has matched ok segments for right.
    for (const auto& [width, errors] : byClass) {
      double sum = 0;
      for (double e : errors) sum += e;
      const double meanError = sum / double(errors.size());
      tally.meanErrors.push_back(meanError);
      good = good && std::abs(meanError) <= 0.2;
    }
    tally.matsMeanGood += good;
  }
}

std::string fixed(double v, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, v);
  return text;
}
// A dash stands for a share of nothing, so a run without ok segments still prints a readable
// table.
std::string percent(double part, double whole) { return whole > 0 ? fixed(100.0 * part / whole, 1) + " %" : "–"; }

struct Drawing {
  std::string name;
  std::vector<Tally> kinds;
};

// Each mat is drawn, measured and dropped before the next, so only the tallies stay in memory.
Drawing run(const std::string& name, std::uint64_t seed, bool second, int mats) {
  Drawing d{name, {}};
  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    Tally t;
    // The seed depends only on the run's seed, the kind and the mat's number, so raising the
    // number of mats keeps the earlier ones as they were. Kinds are 1009 apart: with more mats
    // than that per kind, two kinds would share seeds.
    for (int m = 0; m < mats; ++m) measureMat(kinds[k], drawnMat(kinds[k], seed * 1000003ull + k * 1009ull + std::uint64_t(m), second), t);
    d.kinds.push_back(t);
    std::fprintf(stderr, "%s, %s: %d mats\n", name.c_str(), kinds[k].name, t.mats);
  }
  return d;
}

// Writes one Markdown row per kind; the bars in |error| are escaped because a bare one would start
// a new column. The lengths are shares of all samples, not of the measured ones, so an unmeasured
// stretch lowers them.
void table(std::ostream& out, const Drawing& d) {
  out << "\n### " << d.name << "\n\n"
      << "| kind | mats | fibres drawn | segments (ok) | median \\|error\\| px | 95th \\|error\\| px | ok > 2 px off | "
         "U95 covers | length outside junctions in ok segments | within 0.5 px | peer within 0.5 px | mats whose ok "
         "mean is within 0.2 px | polarity auto right |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  for (std::size_t k = 0; k < d.kinds.size(); ++k) {
    const Tally& t = d.kinds[k];
    out << "| " << kinds[k].name << " | " << t.mats << " | " << t.fibres << " | " << t.segments << " (" << t.ok << ") | "
        << fixed(quantile(t.errors, 0.5), 3) << " | " << fixed(quantile(t.errors, 0.95), 3) << " | " << t.wrongOk << " ("
        << percent(t.wrongOk, t.ok) << ") | " << percent(t.covered, t.ok) << " | " << percent(t.okLength, t.length)
        << " | " << percent(t.within, t.length) << " | " << percent(t.peerWithin, t.length) << " | "
        << percent(t.matsMeanGood, t.matsWithMean) << " | " << t.autoRight << " of " << t.mats << " |\n";
  }
}

// The figures the goals speak of, over the kinds up to 80 fibres.
void goals(std::ostream& out, const Drawing& d) {
  // The totals are doubles so that the products and shares below need no casts. The lowest
  // coverage starts at 1, and its kind stays unnamed unless some kind falls below that.
  double ok = 0, wrong = 0, sparseWrong = 0, length = 0, okLength = 0, mats = 0, meanGood = 0, within = 0, peer = 0,
         covered = 0, allOk = 0, lowestCoverage = 1.0;
  std::string lowestKind;
  for (std::size_t k = 0; k < d.kinds.size(); ++k) {
    const Tally& t = d.kinds[k];
    covered += t.covered;
    allOk += t.ok;
    if (t.ok > 0 && double(t.covered) / t.ok < lowestCoverage) {
      lowestCoverage = double(t.covered) / t.ok;
      lowestKind = kinds[k].name;
    }
    // The coverage above is summed before this line because its two goals cover every kind, the
    // dense one too; everything below leaves out kinds that can have more than 80 fibres.
    if (kinds[k].most > 80) continue;
    ok += t.ok;
    wrong += t.wrongOk;
    if (kinds[k].most <= 20) sparseWrong += t.wrongOk;
    // The length goal has its own limits on blur and noise, kept apart so that a harsher kind
    // added later would stay out of it and still count for the others.
    if (kinds[k].blur <= 2.0 && kinds[k].noise <= 10.0) {
      length += t.length;
      okLength += t.okLength;
    }
    mats += t.matsWithMean;
    meanGood += t.matsMeanGood;
    within += t.within;
    peer += t.peerWithin;
  }
  const auto line = [&](const std::string& goal, const std::string& found, bool met) {
    out << "| " << goal << " | " << found << " | " << (met ? "met" : "**not met**") << " |\n";
  };
  out << "\n| goal (" << d.name << ") | found | |\n|---|---|---|\n";
  // The limits are written as products, so a total of 0 needs no division. With 1000 ok segments,
  // 5 may be more than 2 px off and the goal is still met.
  line("ok segments > 2 px off, mats up to 80 fibres: at most 0.5 %", percent(wrong, ok), wrong <= 0.005 * ok);
  line("the same on sparse mats (up to 20 fibres): none", fixed(sparseWrong, 0), sparseWrong == 0);
  line("drawn length outside junctions in ok segments: at least 95 %", percent(okLength, length), okLength >= 0.95 * length);
  line("mats whose ok mean is within 0.2 px (each width class): at least 80 %", percent(meanGood, mats),
       meanGood >= 0.8 * mats);
  line("length within 0.5 px: at least twice the peer's", percent(within, length) + " against " + percent(peer, length),
       within >= 2.0 * peer);
  line("U95 covers at least 95 % of ok segments overall", percent(covered, allOk), covered >= 0.95 * allOk);
  line("and at least 90 % in every kind", "lowest " + percent(lowestCoverage, 1.0) + " (" + lowestKind + ")",
       lowestCoverage >= 0.9);
}

}  // namespace

// Copied word for word into the page. The levels, distances and angles it quotes are typed by hand
// and repeat constants of drawnMat, drawAbsorbing, matchOf, samplesOutsideJunctions and
// measureMat; whoever changes one of those must change the text as well.
const char intro[] = R"(# Every fibre: a study on drawn mats

`merovac-cli --fibres all` measures every fibre of a picture (README, "Every fibre"). This page
says how well, on mats drawn with known fibres: 800 x 600 pictures of 5 to 200 straight or bent
fibres of one width or of two or three, in random directions or within 8 degrees of one, with
the troubles of the single-fibre study (blur, noise, uneven light, JPEG, an SEM's charging
edges). `fibre-study` (tools/fibre_study.cpp) draws and measures them again; every figure below
comes from its last run, written in the comment above.

## How the mats are drawn

- **The mat drawer** (tools/fibre_mat.cpp, the tests' drawer): each fibre a union of capsules
  along its centreline, each pixel's share of fibre sampled 4 x 4 times, dark fibres (60) on a
  light ground (200); a Gaussian blur, Gaussian noise, JPEG's block quantisation, light falling
  off from left to right. Under the SEM, bright fibres (170) on a dark ground (40), brighter
  by 70 within 2 px of their edges.
- **The absorbing drawing**, written in the study to differ: fibres as circular arcs, each
  pixel's share from its distance to the centreline (a ramp 1 px wide), the light absorbed
  fibre by fibre (an overlap is darker than one fibre), a box blur three times, triangular
  noise, light falling off from top to bottom; under the SEM the light inverted and the edges
  brighter by 60.

The true width is the geometric one, as in the single-fibre study. The limits of the verdict
(pipeline/fibres/segment_measurement.hpp) and the polarity's rule were set on the tests'
pictures and the tuning seed; the goals are judged on the fresh seed, whose tables were printed
beside the tuning seed's while the rule for diverging edges and the polarity were set, so they
are not wholly unseen. The margins near other fibres' masks and the rule for overlapping
pieces were then chosen on the tuning seed alone.

## How it is judged

- A segment belongs to the drawn fibre whose centreline passes within 3 px of its centre and
  runs within 15 degrees of it; an ok segment that belongs to none is counted more than 2 px off.
- The length outside junctions: each drawn fibre's centreline pixel by pixel, where it lies
  inside the picture by its half width plus 3 px and further from every other fibre than half
  their two widths plus 3 px. It is in an ok segment when one of that fibre's ok segments has a
  group within 6 px, and within 0.5 px when that segment's width is.
- The mean of a mat: the plain mean of its ok segments' errors (each one's width less its drawn
  fibre's), of each width class on the mats of two or three widths, and of the whole mat on the
  others, whose widths spread over a range: the goal asks per width class where a mat has two
  or three widths, and a mat of widths spread over a range is a mat of one class, whose ok
  widths' mean is set against the mean of their fibres' widths. Earlier runs of this study
  counted each fibre of such a mat as a class of its own, so that every fibre's mean, of a few
  segments, had to lie within 0.2 px: a stricter judge than the goal, which failed nearly
  every mat with blur 2 and noise 10.
- The mats are measured with the polarity a lab knows (`--polarity dark`, under the SEM
  `bright`); the last column says on how many `auto` finds the same.
- **The peer**, a plain threshold, skeleton and distance map as labs use them: the same mask
  and skeleton, each piece of skeleton between junctions its own segment, its width twice the
  distance map's median along it less one pixel, no verdict. Its length within 0.5 px counts the
  skeleton pixels within 1.5 px.

## What it does not do

Where fibres cross or touch no width is defined: a group of profiles is left out where its
fibre's own mask runs on along the normal (within a crossing), and its profiles stop a pixel
short of another fibre's mask; where less than 3 px of background is left beyond an edge the
other fibre is in the profile. So at shallow crossings and on dense mats (100 to 200 fibres)
much is still left unmeasured. Fibres lying side by side, touching or overlapping at a small
angle (the aligned mats), are found as one: where their edges diverge the segment is suspect
(`edges_not_parallel`), and so is a piece between junctions that is wider than the arms its
junctions split it into (`fibres_overlap`), or one whose overlap is darker than either fibre
(the absorbing drawing: two plateaus, `not_one_plateau`); where they cross at so small an
angle that they stay one piece of mask with no junction to split it, its width narrows and
widens along it (`width_varies`). Where two drawn fibres of the mat drawer run within half a
degree of each other and overlap along the whole picture, their union is measured as one
fibre and called ok: its edges are one fibre's, parallel and sharp, its level one plateau, so
nothing in the picture tells it from one wider fibre. On 24 mats of each sparse kind of the
tuning seed, 12 ok segments were more than 2 px off before `width_varies`: 3 shallow crossings,
which it makes suspect, 8 pieces of such pairs or triples (5 of them one pair cut by crossing
fibres), and one wide fibre crossed at 9 degrees by a narrow one, whose width is counted
against the narrow one's. An edge with a bright band just inside it (the SEM) is located inside the
band's outer step: the widths run about 0.7 px short, which the uncertainty states (it is the
edge measurement's own: the groups' scatter, the bias of an edge of two steps, and how far the
edges depart from one blurred step beyond the picture's noise), so no mean lies within 0.2 px.
)";

int main(int argc, char** argv) {
  int mats = 8;
  std::uint64_t seed = 2026, freshSeed = 52021;
  std::string folder = "docs";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last, without its value, fails this test and falls through to the usage
    // message and exit code 2. An argument without leading dashes is the folder, and the last one
    // given wins.
    if (arg == "--mats" && i + 1 < argc) mats = std::atoi(argv[++i]);
    else if (arg == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--fresh-seed" && i + 1 < argc) freshSeed = std::strtoull(argv[++i], nullptr, 10);
    else if (!arg.starts_with("--")) folder = arg;
    else {
      std::fprintf(stderr, "usage: fibre-study [--mats N] [--seed S] [--fresh-seed S] [FOLDER]\n");
      return 2;
    }
  }
  // The braces run the three drawings in order. The two on the fresh seed share their fibres'
  // widths, angles and places, so a difference between their tables comes from how the mats are
  // drawn.
  const std::vector<Drawing> drawings{run("tuning seed " + std::to_string(seed) + ", the mat drawer", seed, false, mats),
                                      run("fresh seed " + std::to_string(freshSeed) + ", the mat drawer", freshSeed, false, mats),
                                      run("fresh seed " + std::to_string(freshSeed) + ", the absorbing drawing", freshSeed, true, mats)};
  std::ostringstream page;
  // The page opens with the command that reproduces it, with the values in use and not just those
  // typed.
  page << "<!-- written by tools/fibre_study.cpp: fibre-study --mats " << mats << " --seed " << seed << " --fresh-seed "
       << freshSeed << " -->\n";
  page << intro << "\n## The figures\n";
  for (const Drawing& d : drawings) table(page, d);
  page << "\n## The goals\n";
  // Starts at 1 because drawing 0 uses the tuning seed: its table is printed, but the goals are
  // judged on the fresh seed alone.
  for (std::size_t k = 1; k < drawings.size(); ++k) goals(page, drawings[k]);
  // The page is built in memory first, so the old one is replaced only after all mats are
  // measured. The folder has to exist, since an ofstream creates the file but no directories.
  std::ofstream(folder + "/fibres.md") << page.str();
  return 0;
}
