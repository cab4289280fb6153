#include <gtest/gtest.h>

#include "kernels/render.hpp"
#include "merovac_version.hpp"
#include "report/caption_strip.hpp"
#include "report/fibre_overlay.hpp"
#include "report/html_report.hpp"
#include "report/measurement_results.hpp"
#include "report/thumbnail.hpp"
#include "tests/png_test_reader.hpp"
#include "tests/test_support.hpp"

namespace merovac {
namespace {

// Every text between an occurrence of `before` and the next `after`.
std::vector<std::string> between(const std::string& text, const std::string& before, const std::string& after) {
  std::vector<std::string> found;
  for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at)) {
    at += before.size();
    const std::size_t end = text.find(after, at);
    if (end == std::string::npos) break;
    found.push_back(text.substr(at, end - at));
  }
  return found;
}

FileReport measured(const std::string& path, float width, Verdict verdict) {
  FileReport report;
  report.path = path;
  report.status = FileStatus::Measured;
  report.measurement.width = width;
  report.measurement.upperCount = report.measurement.lowerCount = 100;
  test::giveVerdict(report.measurement, verdict);
  report.thumbnailPng = {1, 2, 3, 4};
  return report;
}

FileReport notMeasured(const std::string& path, FileStatus status, std::vector<std::string> reasons) {
  FileReport report;
  report.path = path;
  report.status = status;
  report.reasons = std::move(reasons);
  return report;
}

// A measurement of a picture and setting kept already replaces its row, in its place; another
// setting or picture adds a row.
TEST(MeasurementResults, ARepeatReplacesItsRowAnotherSettingAddsOne) {
  MeasurementResults results;
  const Parameters usual{1.0, 1.0, 42}, wider{2.0, 1.0, 42};
  EXPECT_EQ(results.keep(measured("/d/a.bmp", 60.0f, Verdict::Ok), usual, {1, 2}), 0u);
  EXPECT_EQ(results.keep(measured("/d/b.bmp", 50.0f, Verdict::Ok), usual, {}), 1u);
  EXPECT_EQ(results.keep(measured("/d/a.bmp", 61.0f, Verdict::Ok), usual, {3}), 0u);
  EXPECT_EQ(results.keep(measured("/d/a.bmp", 62.0f, Verdict::Ok), wider, {}), 2u);
  ASSERT_EQ(results.rows().size(), 3u);
  EXPECT_EQ(results.rows()[0].report.measurement.width, 61.0f);
  EXPECT_EQ(results.rows()[0].marks, (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(results.rows()[2].parameters, wider);
  EXPECT_EQ(results.lastRowOf("/d/a.bmp"), 2u);
  EXPECT_FALSE(results.lastRowOf("/d/c.bmp").has_value());
  std::vector<std::string> paths;
  for (const FileReport& report : results.reports()) paths.push_back(report.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/d/a.bmp", "/d/b.bmp", "/d/a.bmp"}));
  results.clear();
  EXPECT_TRUE(results.empty());
}

TEST(HtmlEscaped, MakesMarkupAndBrokenBytesText) {
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"<script>alert('x')</script>.bmp", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;.bmp"},
      {"a & \"b\"", "a &amp; &quot;b&quot;"},
      {"vlákno µm ✓ 𝄞", "vlákno µm ✓ 𝄞"},
      {"bad\xff\xc3(", "bad\xEF\xBF\xBD\xEF\xBF\xBD("},
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong slash
      {std::string("nul\0bell\a", 9), "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBD"},
      {"tab\tline\n", "tab\tline\n"},
      // The right-to-left override would show "bidi\u202Egnp.exe.bmp" as "bidipmb.exe.png".
      {"bidi\u202Egnp.exe.bmp", "bidi\xEF\xBF\xBDgnp.exe.bmp"},
      {"\u2066a\u2069\u200F\u061C", "\xEF\xBF\xBD" "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"csi\u009B2J", "csi\xEF\xBF\xBD" "2J"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlEscaped(c.text), c.escaped) << c.text;
}

TEST(ReportHtml, HoldsOneRowPerPictureTheCountsAndAHistogramOfTheMeasuredWidths) {
  std::vector<FileReport> reports = {
      measured("/data/a.bmp", 100.0f, Verdict::Ok),
      [] {
        FileReport refused =
            notMeasured("/data/b.bmp", FileStatus::Refused, {"Málo bodů pro MNČ! (horni)", "Málo bodů pro MNČ! (dolni)"});
        refused.advice = Advice{4.0, std::nullopt, 99.5f};
        return refused;
      }(),
      measured("/data/<script>alert(1).bmp", 562.4272f, Verdict::Suspect),
      notMeasured("/data/c.png", FileStatus::Failed, {"Wrong image format"}),
      measured("/data/d & e.bmp", 101.0f, Verdict::Ok),
  };
  for (FileReport& report : reports) report.scale = PixelScale{0.5, ScaleSource::Option};
  const std::string page = reportHtml({{2.5, 1.0, 40}, ","}, reports);

  const std::string body = page.substr(page.find("<tbody>"));
  EXPECT_EQ(between(body, "<tr class=\"", "\""),
            (std::vector<std::string>{"measured", "refused", "measured suspect", "failed", "measured"}));
  const std::pair<const char*, const char*> facts[] = {
      {"lpf1", "2,5"}, {"lpf2", "1"}, {"prah", "40"}, {"scale", "0,5 µm/px"}, {"count-pictures", "5"},
      {"count-measured", "3"}, {"count-suspect", "1"}, {"count-refused", "1"}, {"count-failed", "1"},
      {"version", versionText().data()}};
  for (const auto& [id, value] : facts)
    EXPECT_EQ(between(page, std::string("id=\"") + id + "\">", "<"), std::vector<std::string>{value}) << id;

  // The bars hold every measured width once, the suspect one in a bar of its own.
  int barTotal = 0;
  for (const std::string& count : between(page, "data-count=\"", "\"")) barTotal += std::stoi(count);
  EXPECT_EQ(barTotal, 3);
  EXPECT_EQ(between(page, "class=\"bar suspect\" data-count=\"", "\""), std::vector<std::string>{"1"});
  EXPECT_NE(page.find("Histogram šířek [µm]"), std::string::npos);
  // The bins span the ok widths (50 to 50.5 µm); the far-off suspect one has a bar beyond them.
  EXPECT_EQ(between(page, "<g class=\"bin\"><title>", "</title>"),
            (std::vector<std::string>{"50,0000 – 50,2500 µm: 1", "50,2500 – 50,5000 µm: 1",
                                      "&gt; 50,5000 µm: 1"}));

  // Widths in µm with the scale, the figures, the verdict and the messages.
  EXPECT_NE(page.find(">281,2136<"), std::string::npos);
  EXPECT_NE(page.find(">24,4000<"), std::string::npos);
  EXPECT_NE(page.find("Málo bodů pro MNČ! (horni); Málo bodů pro MNČ! (dolni)"), std::string::npos);
  EXPECT_EQ(between(page, "src=\"data:image/png;base64,", "\"").size(), 3u);
  EXPECT_NE(page.find("src=\"data:image/png;base64,AQIDBA==\""), std::string::npos);
  // Each width's uncertainty and edge measurement beside it, its widths along the fibre as a
  // small line, and a refused picture's advice in its message.
  EXPECT_NE(page.find("<th>± 95 % [px]</th><th>Z okrajů [px]</th>"), std::string::npos);
  EXPECT_NE(page.find(">100,0100<"), std::string::npos);
  EXPECT_EQ(between(page, "<svg class=\"along\"", ">").size(), 3u);
  EXPECT_NE(page.find("(horni); Málo bodů pro MNČ! (dolni). S LPF1 = 4 vychází 99,50 px (ok).<"),
            std::string::npos);

  // Names from the disk are text; the page's only script is its own, and it loads nothing.
  EXPECT_NE(page.find(">&lt;script&gt;alert(1).bmp</td>"), std::string::npos);
  EXPECT_NE(page.find(">d &amp; e.bmp</td>"), std::string::npos);
  EXPECT_EQ(between(page, "<script", ">").size(), 1u);
  EXPECT_EQ(page.find("://"), std::string::npos);
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
}

TEST(ReportHtml, WithoutScaleOrMeasuredWidthsSaysSo) {
  // A separator that is markup stays text.
  const std::string odd = reportHtml({{1.5, 1.0, 42}, "<"},
                                     {measured("a.bmp", 50.0f, Verdict::Ok), measured("b.bmp", 562.5f, Verdict::Suspect)});
  EXPECT_NE(odd.find(">1&lt;5<"), std::string::npos);
  EXPECT_NE(odd.find("<title>&gt; 50&lt;0000 px: 1</title>"), std::string::npos);
  EXPECT_EQ(odd.find("50<0000"), std::string::npos);

  const std::string none = reportHtml({}, {notMeasured("x.bmp", FileStatus::Refused, {"Příliš malá šířka!"})});
  EXPECT_NE(none.find("Žádná změřená šířka."), std::string::npos);
  EXPECT_NE(none.find("bez měřítka"), std::string::npos);
  EXPECT_EQ(none.find("[µm]"), std::string::npos);
  EXPECT_EQ(between(none, "data-count", "\"").size(), 0u);

  // Equal widths make one bar.
  const std::string same = reportHtml({}, {measured("a.bmp", 50.0f, Verdict::Ok), measured("b.bmp", 50.0f, Verdict::Ok)});
  EXPECT_EQ(between(same, "class=\"bar ok\" data-count=\"", "\""), std::vector<std::string>{"2"});
}

TEST(Thumbnail, ShrinksByAWholeFactorAndKeepsThinMarksRed) {
  Picture view;
  test::TestPicture grey(330, 200);
  grey.fill([](int x, int, std::uint8_t* p) { p[0] = p[1] = p[2] = std::uint8_t(x % 2 == 0 ? 100 : 200); });
  view.assign(grey.width, grey.height, grey.bgr);
  TMarkPlane marks;
  marks(7, 9) = 1;
  const test::PngPicture png = test::readWrittenPng(thumbnailPng(view, marks));
  // 330 / 128 rounded up gives 3: 110 x 67, the last row from two picture rows.
  ASSERT_EQ(png.width, 110);
  ASSERT_EQ(png.height, 67);
  const auto at = [&](int x, int y) { return pixelColour(png.bgr.data(), png.width, x, y); };
  EXPECT_EQ(at(2, 3), MarkColour);
  // Means of 3 x 3 blocks of columns 100, 200, 100 and 200, 100, 200; the last row's
  // blocks hold two picture rows.
  EXPECT_EQ(at(2, 4), (Bgr{133, 133, 133}));
  EXPECT_EQ(at(3, 3), (Bgr{166, 166, 166}));
  EXPECT_EQ(at(109, 66), (Bgr{166, 166, 166}));
  EXPECT_TRUE(thumbnailPng(Picture(), marks).empty());
}

// Every fibre's thumbnail: larger, each segment's edges drawn at its size in its verdict's
// colour, so that one-pixel lines do not fade into the block means.
TEST(Thumbnail, OfEveryFibreDrawsTheSegmentsAtItsOwnSize) {
  Picture view;
  test::TestPicture grey(1000, 400);
  grey.fill([](int, int, std::uint8_t* p) { p[0] = p[1] = p[2] = 128; });
  view.assign(grey.width, grey.height, grey.bgr);
  FibreSurvey survey;
  FibreSegment ok, suspect;
  ok.id = 1;
  ok.firstEdge = {{100, 100}, {400, 100}};
  ok.secondEdge = {{100, 130}, {400, 130}};
  suspect.id = 2;
  suspect.reason = SegmentReason::NotOnePlateau;
  suspect.firstEdge = {{600, 40}, {600, 340}};
  survey.segments = {ok, suspect};
  const test::PngPicture png = test::readWrittenPng(fibreThumbnailPng(view, survey));
  // 1000 / 320 rounded up gives 4.
  ASSERT_EQ(png.width, 250);
  ASSERT_EQ(png.height, 100);
  const auto at = [&](int x, int y) { return pixelColour(png.bgr.data(), png.width, x, y); };
  for (int x : {25, 60, 100}) {
    EXPECT_EQ(at(x, 25), FibreOkColour) << x;
    EXPECT_EQ(at(x, 33), FibreOkColour) << x;  // 130 / 4 = 32.5, rounded away from zero
    EXPECT_EQ(at(x, 29), (Bgr{128, 128, 128})) << x;
  }
  EXPECT_EQ(at(150, 10), FibreSuspectColour);
  EXPECT_EQ(at(150, 85), FibreSuspectColour);
  EXPECT_EQ(at(200, 50), (Bgr{128, 128, 128}));
  EXPECT_TRUE(fibreThumbnailPng(Picture(), survey).empty());
}

TEST(CaptionStrip, AddsWrappedTextBelowAndKeepsThePicture) {
  Picture view;
  test::TestPicture picture(200, 100);
  picture.fill([](int x, int y, std::uint8_t* p) { p[0] = std::uint8_t(x); p[1] = std::uint8_t(y); p[2] = 7; });
  view.assign(picture.width, picture.height, picture.bgr);

  const Picture shortCaption = withCaptionStrip(view, "SUSPECT");
  ASSERT_EQ(shortCaption.width(), 200);
  EXPECT_EQ(shortCaption.height(), 100 + 9 + 1);
  // 33 characters to a line: two words of 20 take a line each, a word of 40 is cut.
  EXPECT_EQ(withCaptionStrip(view, std::string(20, 'A') + " " + std::string(20, 'B')).height(), 100 + 2 * 9 + 1);
  EXPECT_EQ(withCaptionStrip(view, std::string(40, 'W')).height(), 100 + 2 * 9 + 1);
  EXPECT_EQ(withCaptionStrip(view, std::string(33, 'W')).height(), 100 + 9 + 1);
  EXPECT_TRUE(std::equal(view.buffer(), view.buffer() + view.bufferSize(), shortCaption.buffer()));
  int white = 0;
  for (int y = 100; y < shortCaption.height(); ++y)
    for (int x = 0; x < 200; ++x) white += pixelColour(shortCaption.buffer(), 200, x, y) == Bgr{255, 255, 255};
  // S U S P E C T drawn with 5 x 7 glyphs.
  EXPECT_GT(white, 7 * 10);
  EXPECT_LT(white, 7 * 35);

  // Pictures narrower than a glyph: the letters are cut at the right edge, none spills
  // into the next row (column 0 is the strip's margin) or beyond the pixels.
  for (int narrow = 1; narrow <= 8; ++narrow) {
    Picture thin;
    thin.assign(narrow, 10, std::vector<std::uint8_t>(std::size_t(narrow) * 10 * 3, 0));
    const Picture captioned = withCaptionStrip(thin, "WWW");
    ASSERT_EQ(captioned.height(), 10 + 3 * 9 + 1) << narrow;
    for (int y = 10; y < captioned.height(); ++y)
      EXPECT_EQ(pixelColour(captioned.buffer(), narrow, 0, y), (Bgr{0, 0, 150})) << narrow << " " << y;
  }

  Measurement m;
  m.width = 562.4272f;
  m.quality = {.angleDeg = 24.44, .upperRmsPx = 1.2, .lowerRmsPx = 0.5, .countRatio = 0.25,
               .upperSpan = 0.06, .lowerSpan = 0.9};
  EXPECT_EQ(suspectCaption(m),
            "SUSPECT WIDTH 562.43 PX: angle_deg=24.44 upper_rms_px=1.20 lower_rms_px=0.50 count_ratio=0.25 "
            "upper_span=0.06 lower_span=0.90");
}

}  // namespace
}  // namespace merovac
