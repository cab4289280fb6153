/*
 * Runs the batch mode of the Pipeline behind a front end without a window and checks what the user
 * would see: the log, the progress, the item selected at the end and the state left behind. The
 * fixture writes two measurable fibres and several files that fail in different ways into a
 * temporary folder. A test marks files as selected, calls batch() and compares the log, which
 * holds the shortened name of a file followed by its width or its errors. A failing file does not
 * stop the run, and the outcome of the last file decides how the run ends.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "settings/number_text.hpp"
#include "tests/test_support.hpp"
#include "tools/fibre_picture.hpp"

namespace merovac {
namespace {

// Adds a record of the batch callbacks to the front end, in the order in which they come.
struct ProgressFrontEnd : HeadlessFrontEnd {
  std::vector<std::pair<int, int>> progress;
  // The first number counts the files finished before the current one starts, so a run of two
  // files reports 0 and 1 of 2 and ends without a 2 of 2.
  void batchProgress(int done, int total) override { progress.push_back({done, total}); }
  // Each finished entry with the file and the outcome the pipeline still holds for it.
  struct Done {
    // The position in the front end's list, with unselected entries counted.
    int index;
    std::string file;
    bool failed;
    bool operator==(const Done&) const = default;
  };
  std::vector<Done> done;
  // Set by the fixture before a batch runs; batchFileDone reads through it without a check for
  // null.
  const PipelineState* state = nullptr;
  // The values are copied during the callback because the pipeline empties CurrentFile when the
  // run ends.
  void batchFileDone(int index) override { done.push_back({index, state->CurrentFile, state->StepFailed}); }
};

class Batch : public ::testing::Test {
 protected:
  // The order of these members matters: the pipeline is built on ui, and state and lines are
  // references into the two, so each has to come after what it refers to.
  test::TempDir dir;
  ProgressFrontEnd ui;
  Pipeline pipeline{ui};
  PipelineState& state = pipeline.state();
  const std::vector<std::string>& lines = ui.lines;

  Batch() {
    ui.state = &state;
    ui.folder = dir.path().string();
    ui.attach(pipeline);
    writeFibre("good.bmp", {.width = 400, .height = 300, .angleDegrees = 3.0, .fibreWidth = 80.0,
                            .axisX = 200.0, .axisY = 150.0});
    writeFibre("good2.bmp", {.width = 300, .height = 250, .angleDegrees = 0.0, .fibreWidth = 70.0,
                             .axisX = 150.0, .axisY = 125.0});
    // Below the least width and the least height, so this file gives two lines of refusal.
    dir.writeBmp("small.bmp", test::TestPicture(50, 50));
    // One dark-to-bright edge in the upper half: only an upper band.
    test::TestPicture edge(200, 200);
    edge.fill([](int, int y, std::uint8_t* px) { px[1] = y < 60 ? 40 : 210; });
    dir.writeBmp("edge.bmp", edge);
    test::TestPicture flat(120, 120);
    // A single level everywhere has no gradient to scale, and the step fails with a floating point
    // error.
    flat.fill([](int, int, std::uint8_t* px) { px[1] = 99; });
    dir.writeBmp("flat.bmp", flat);
    // The signature of a PNG with no picture behind it, so the failure comes from the content and
    // not from the ending of the name.
    std::ofstream(dir.file("fake.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n....";
  }

  void writeFibre(const std::string& name, const samples::FibreLayout& fibre) {
    writeBmp24File(dir.file(name), fibre.width, fibre.height, samples::drawFibre(fibre).data());
  }
  void batch(const std::vector<std::string>& names) {
    ui.setSelectedFiles(names);
    pipeline.batch();
  }
  // Rebuilds the log line from the last measurement, so it fits only the file measured last in the
  // run.
  std::string widthLine() const {
    return "prumer vlakna: " + formatLogFloat(pipeline.lastMeasurement().width, ".");
  }
  void expectRunEnded() const {
    EXPECT_FALSE(state.BatchMode);
    EXPECT_TRUE(state.CurrentFile.empty());
  }
};

TEST_F(Batch, RefusedFirstFileThenAGoodOneEndsShowingTheResult) {
  // This line is missing from the expected log, so a run with something selected starts by
  // clearing it.
  ui.lines = {"old line"};
  batch({"small.bmp", "good.bmp"});
  EXPECT_EQ(lines, (std::vector<std::string>{"small", "Příliš malá šířka!", "Příliš malá výška!",
                                              "good", widthLine()}));
  EXPECT_NEAR(pipeline.lastMeasurement().width, 80.0, 0.25);
  EXPECT_EQ(ui.itemIndex(), StageMNC);
  EXPECT_EQ(ui.label, dir.file("good.bmp"));
  EXPECT_EQ(ui.progress, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
  EXPECT_FALSE(state.StepFailed);
  expectRunEnded();
}

TEST_F(Batch, RefusedLastFileMeansNoFinalSelection) {
  batch({"good.bmp", "small.bmp"});
  // Two lines for the good file and three for the refused one.
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "small");
  EXPECT_EQ(ui.itemIndex(), -1);  // left there by the refusal
  EXPECT_TRUE(state.StepFailed);
  // The failing file leaves the path of the last picture that got as far as this stage.
  EXPECT_EQ(state.File_MNC, dir.file("good.bmp"));
  expectRunEnded();
}

TEST_F(Batch, ErrorsOfOneFileBecomeItsLineAndTheRunGoesOn) {
  batch({"good.bmp", "fake.png", "missing.bmp", "flat.bmp", "edge.bmp", "good2.bmp"});
  const std::string good2Width = widthLine();
  // The width of the first file has been overwritten by later measurements, so lines[1] stands for
  // itself here and its beginning is checked below.
  EXPECT_EQ(lines, (std::vector<std::string>{"good", lines[1], "fake", "Wrong image format", "missing",
                                              "Unable to open file \"" + dir.file("missing.bmp") + "\"",
                                              "flat", "Invalid floating point operation", "edge",
                                              "Málo bodů pro MNČ! (dolni)", "good2", good2Width}));
  EXPECT_EQ(lines[1].rfind("prumer vlakna: ", 0), 0u);
  EXPECT_NEAR(pipeline.lastMeasurement().width, 70.0, 0.25);
  EXPECT_EQ(ui.itemIndex(), StageMNC);
  EXPECT_EQ(state.File_MNC, dir.file("good2.bmp"));
  expectRunEnded();
}

TEST_F(Batch, ErrorInTheLastFileCountsAsFailed) {
  batch({"good.bmp", "fake.png"});
  EXPECT_EQ(lines.back(), "Wrong image format");
  EXPECT_TRUE(state.StepFailed);
  EXPECT_EQ(ui.itemIndex(), StagePrah);  // left there by the last threshold step
  expectRunEnded();
}

// Four characters are cut whether or not they are an ending: "abcd" leaves an empty line. The
// accented name shows that its letters of two bytes survive the cut.
TEST_F(Batch, TakesSelectedEntriesInListOrderAndCutsFourCharacters) {
  dir.writeBmp("abcd", test::TestPicture(50, 50));
  dir.writeBmp("čárka.bmp", test::TestPicture(50, 50));
  // The four-letter extensions go whole.
  dir.writeBmp("stranky.TIFF", test::TestPicture(50, 50));
  dir.writeBmp("foto.jpeg", test::TestPicture(50, 50));
  ui.entries = {{"small.bmp", true}, {"good.bmp", false}, {"abcd", true}, {"čárka.bmp", true},
                {"stranky.TIFF", true}, {"foto.jpeg", true}};
  pipeline.batch();
  const std::string w = "Příliš malá šířka!", h = "Příliš malá výška!";
  EXPECT_EQ(lines, (std::vector<std::string>{"small", w, h, "", w, h, "čárka", w, h, "stranky", w, h,
                                             "foto", w, h}));
  // The unselected good.bmp is left out of the total as well as out of the log.
  EXPECT_EQ(ui.progress, (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));
  expectRunEnded();
}

TEST_F(Batch, TellsTheFrontEndOfEachFinishedFileWhileItsResultsAreThere) {
  ui.entries = {{"fake.png", true}, {"good.bmp", true}, {"small.bmp", false}, {"small.bmp", true},
                {"missing.bmp", true}};
  pipeline.batch();
  using Done = ProgressFrontEnd::Done;
  // small.bmp is listed twice and only its second entry is selected, so its index is 3 and 2 does
  // not occur. Failed files are told too, with the failure still set.
  EXPECT_EQ(ui.done, (std::vector<Done>{{0, dir.file("fake.png"), true},
                                        {1, dir.file("good.bmp"), false},
                                        {3, dir.file("small.bmp"), true},
                                        {4, dir.file("missing.bmp"), true}}));
}

// With nothing selected the log is not cleared, no progress is told and no stage gets a file.
TEST_F(Batch, NothingSelectedDoesNothing) {
  ui.entries = {{"good.bmp", false}};
  ui.lines = {"kept"};
  pipeline.batch();
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
  EXPECT_TRUE(ui.progress.empty());
  EXPECT_TRUE(state.File_LPF1.empty());
}

}  // namespace
}  // namespace merovac
