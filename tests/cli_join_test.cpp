/*
 * Checks that work done in pieces ends in the same bytes as work done at once. The command-line
 * tests build an archive of pictures in a temporary folder, measure slices of it into part tables,
 * then join or resume them and compare the files, the two output streams and the exit status with
 * those of a single run. That single run is the reference, so few expected measurements are
 * written out here. Exit status 2 goes with a refused request, and 1 with a run that did its work
 * but has a picture or a list entry to complain of. The last two tests leave the command line
 * aside and pass written tables straight to the CSV reader.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "report/csv_read.hpp"
#include "report/fibre_tables.hpp"
#include "tests/cli_support.hpp"
#include "tests/test_support.hpp"

// An archive measured in parts and put together again: --join, --skip-done and an empty list.
namespace merovac::cli {
namespace {

using test::contentOf;
using test::putFile;
using test::TempDir;

// Five pictures, one of them too small to measure (refused) and one not a picture (failed),
// and the list of them all.
struct Archive {
  // Must stay above `list`: members are initialised in the order they are declared, and the
  // initialiser of `list` calls `dir.file`.
  TempDir dir;
  // The tests slice and index this by position: 0 to 2 are the fibres that measure, 3 is the
  // refused picture and 4 the failed one. A new picture put in between would shift the ranges and
  // the expected messages.
  std::vector<std::string> pictures;
  std::string list = dir.file("list.txt");

  Archive() {
    for (std::uint64_t seed = 1; seed <= 3; ++seed)
      pictures.push_back(writeFibre(dir, "fibre" + std::to_string(seed) + ".bmp", seed));
    pictures.push_back(dir.writeBmp("small.bmp", test::TestPicture(40, 30)));
    // The first two bytes are the signature of a bitmap, but no valid header follows.
    putFile(dir.file("broken.bmp"), "BM not a picture");
    pictures.push_back(dir.file("broken.bmp"));
    std::string names;
    // The list has one path to a line, in the order of `pictures`, which is the order the joined
    // and resumed tables are expected to have.
    for (const std::string& picture : pictures) names += picture + "\n";
    putFile(list, names);
  }

  // The table of one run over `from`..`to` of the pictures, in `table`.
  std::string measure(std::size_t from, std::size_t to, const std::string& table,
                      std::vector<std::string> options = {}) const {
    // The range is half open: `measure(2, 5, ...)` takes pictures 2, 3 and 4, and `measure(0, 3,
    // ...)` takes 0, 1 and 2, so those two share picture 2.
    std::vector<std::string> args = {"--quiet", "--csv", dir.file(table)};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), pictures.begin() + std::ptrdiff_t(from), pictures.begin() + std::ptrdiff_t(to));
    const CliResult run = runWith(args);
    // Status 1 is accepted because a slice may hold the refused or the failed picture, and its
    // table is wanted all the same. Only a refused command line, status 2, counts as an error. The
    // check records a failure and goes on, as a method that returns a string cannot use the ASSERT
    // form.
    EXPECT_LE(run.status, 1) << run.err;
    return dir.file(table);
  }
};

TEST(CliJoin, PartsJoinedInTheListsOrderEqualOneRunOverTheWholeList) {
  Archive archive;
  // The reference: all five rows written by one run in the order of the list.
  const std::string one = archive.measure(0, 5, "one.csv");
  // The parts in another order, the second overlapping the first by a picture.
  const std::string second = archive.measure(2, 5, "second.csv");
  const std::string first = archive.measure(0, 3, "first.csv");
  // The parts are given back to front, so the rows come out right only if the list decides their
  // order.
  const CliResult joined = runWith(
      {"--join", archive.dir.file("joined.csv"), "--files-from", archive.list, second, first});
  // The parts hold a refused and a failed row, yet the status is 0: a join answers for the
  // joining, not for what the rows say about their pictures.
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(contentOf(archive.dir.file("joined.csv")), contentOf(one));
  // The note names the parts in the order of the command line, so `second` comes before `first`. A
  // repeated picture is only a note when both rows are the same; differing rows are refused, as a
  // later test shows.
  EXPECT_EQ(joined.err, "merovac-cli: --join: " + archive.pictures[2] + ": in " + second +
                            " and in " + first + ", kept once\n");

  // Without the list, in the parts' order; on standard output, with the run's summary.
  const CliResult out = runWith({"--join", "-", "--summary", first, second});
  EXPECT_EQ(out.status, 0) << out.err;
  const std::vector<std::vector<std::string>> rows = parseCsv(out.out);
  // Six rows are the header and five pictures, so picture `i` is in row `i + 1`.
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(fieldOf(rows, i + 1, "path"), archive.pictures[i]);
  const CliResult summary = runWith({"--quiet", "--summary", "--files-from", archive.list});
  // The note on the picture found twice comes before the summary, and its lower-case "merovac-cli"
  // does not match the search. If there were no summary, `find` would give `npos` and `substr`
  // would throw, so two missing summaries cannot pass as equal.
  const std::string joinedSummary = out.err.substr(out.err.find("Merovac "));
  EXPECT_EQ(joinedSummary, summary.err.substr(summary.err.find("Merovac ")));
  EXPECT_NE(joinedSummary.find("pictures: 5, measured 3"), std::string::npos) << joinedSummary;
}

// The workbook of the joined table is the workbook of one run, cell for cell and byte for byte,
// whichever style the parts were written in.
TEST(CliJoin, WritesTheWorkbookOfOneRun) {
  Archive archive;
  const std::string book = archive.dir.file("one.xlsx");
  // Only the workbook is used further on; the path of the table that comes with it is dropped.
  archive.measure(0, 5, "one.csv", {"--xlsx", book});
  // The join of the `excel-cs` parts gets no option, because the reader recognises the dialect
  // from the table itself. The raw parts are joined with `--csv-raw` as well.
  const struct {
    std::vector<std::string> parts;  // the options the parts were written with
    std::vector<std::string> join;   // and those of the join that reads them
  } styles[] = {{{}, {}}, {{"--csv-style", "excel-cs"}, {}}, {{"--csv-raw"}, {"--csv-raw"}}};
  for (const auto& style : styles) {
    std::vector<std::string> args = style.join;
    // The elements of a braced list are evaluated from left to right, so both parts are written
    // before `runWith` reads them. Each is spelled as a `std::string` because the loop needs a
    // list of one type. The file names are reused, so every round replaces the parts of the one
    // before.
    for (const std::string& arg : {std::string("--join"), std::string("-"), std::string("--xlsx"),
                                   archive.dir.file("joined.xlsx"),
                                   archive.measure(0, 2, "a.csv", style.parts),
                                   archive.measure(2, 5, "b.csv", style.parts)})
      args.push_back(arg);
    const CliResult joined = runWith(args);
    EXPECT_EQ(joined.status, 0) << joined.err;
    // The number printed on failure tells the style: 0 for plain, 2 for `excel-cs`, 1 for
    // `--csv-raw`.
    EXPECT_EQ(contentOf(archive.dir.file("joined.xlsx")), contentOf(book)) << style.parts.size();
  }
}

// The report of the joined table is one run's where the pictures can still be read; a picture
// gone since is shown from its row, with a note and no thumbnail, and counts as its row says.
TEST(CliJoin, WritesTheReportOfOneRunFromThePicturesThatCanStillBeRead) {
  Archive archive;
  const std::string page = archive.dir.file("one.html");
  archive.measure(0, 5, "one.csv", {"--report", page});
  const std::string first = archive.measure(0, 2, "a.csv");
  const std::string second = archive.measure(2, 5, "b.csv");
  const std::string joinedPage = archive.dir.file("joined.html");
  CliResult joined = runWith({"--join", "-", "--report", joinedPage, first, second});
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(contentOf(joinedPage), contentOf(page));

  // Picture 0 was measured and so has a thumbnail to lose; the refused or the failed picture would
  // not serve for the count of images below.
  std::filesystem::remove(archive.pictures[0]);
  joined = runWith({"--join", "-", "--report", joinedPage, first, second});
  // A picture that has gone does not change the status: its row is enough for the join.
  EXPECT_EQ(joined.status, 0) << joined.err;
  const std::string report = contentOf(joinedPage);
  // Moves on by one character after each hit, so `what` must not be empty or the search would also
  // count every position in the text.
  const auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(report, "Obrázek už nelze přečíst nebo dnes dává jiný výsledek: údaje jsou z tabulky"), 1u);
  // One image fewer than in the full report: the other thumbnails are still made from their
  // pictures.
  EXPECT_EQ(count(report, "data:image/png"), count(contentOf(page), "data:image/png") - 1);
  // Still three measured, as in the full report, because the missing picture is counted from its
  // row.
  const std::string counts = "count-measured\">3<";
  EXPECT_NE(report.find(counts), std::string::npos);
  EXPECT_NE(contentOf(page).find(counts), std::string::npos);
  // Cuts out the text from the opening tag up to the closing one. Without the opening tag `start`
  // is `npos` and `substr` throws, so two reports that both lack the table do not compare as
  // equal.
  const auto statistics = [](const std::string& html) {
    const std::size_t start = html.find("<table id=\"statistics\">");
    return html.substr(start, html.find("</table>", start) - start);
  };
  EXPECT_EQ(statistics(report), statistics(contentOf(page)));
}

// The parts hold pictures 0, 1 and 4 of the five listed, so 2 and 3 are reported in the order of
// the list. The join still writes its table and shows the gap by status 1: the header and three
// rows make the four counted below.
TEST(CliJoin, NamesTheListedPicturesThatNoPartHas) {
  Archive archive;
  const std::string first = archive.measure(0, 2, "first.csv");
  const std::string last = archive.measure(4, 5, "last.csv");
  const CliResult joined =
      runWith({"--join", archive.dir.file("joined.csv"), "--files-from", archive.list, first, last});
  EXPECT_EQ(joined.status, 1);
  EXPECT_EQ(joined.err, "merovac-cli: --join: " + archive.pictures[2] + ": in no part\n" +
                            "merovac-cli: --join: " + archive.pictures[3] + ": in no part\n");
  // What there is, is joined.
  EXPECT_EQ(parseCsv(contentOf(archive.dir.file("joined.csv"))).size(), 4u);

  // A row of a picture that the list does not name is left out and named.
  putFile(archive.list, archive.pictures[0] + "\n");
  // The part holds pictures 0 and 1 and the list now names only 0, so the table shrinks to the
  // header and one row. Here the list works as a filter, not just as an order.
  const CliResult extra =
      runWith({"--join", archive.dir.file("joined.csv"), "--files-from", archive.list, first});
  EXPECT_EQ(extra.status, 1);
  EXPECT_EQ(extra.err, "merovac-cli: --join: " + archive.pictures[1] + ": in " + first +
                           " but not in the list, left out\n");
  // The same output file is written a second time: an earlier joined table may be replaced, unlike
  // a part or the list.
  EXPECT_EQ(parseCsv(contentOf(archive.dir.file("joined.csv"))).size(), 2u);
}

TEST(CliJoin, RefusesPartsThatDoNotBelongTogetherAndWritesNothing) {
  Archive archive;
  const std::string first = archive.measure(0, 2, "first.csv");
  // Besides being a valid part, this is the text that the altered tables below are made from.
  const std::string good = archive.measure(2, 4, "good.csv");
  const std::string otherThreshold = archive.measure(2, 4, "prah.csv", {"--prah", "40"});
  const std::string binned = archive.measure(2, 4, "bin.csv", {"--bin", "2"});
  const std::string czech = archive.measure(2, 4, "czech.csv", {"--csv-style", "excel-cs"});
  const std::string headless = archive.measure(2, 4, "headless.csv", {"--no-header"});
  const std::string table = contentOf(good);
  const std::string otherVersion = archive.dir.file("version.csv");
  std::string versionText = table;
  // Searching from the end finds the version field of a row, and "0.2.0" becomes "9.2.0". Only
  // that one row changes, so a single row of another version is enough to refuse the whole part.
  versionText.replace(versionText.rfind(",0."), 3, ",9.");
  putFile(otherVersion, versionText);
  const std::string cut = archive.dir.file("cut.csv");
  // Three characters take away the line end and at least part of the last field. The header counts
  // as row 1, so the second of the two picture rows is the row 3 of the message.
  putFile(cut, table.substr(0, table.size() - 3));
  const std::string otherRow = archive.dir.file("other_row.csv");
  std::string otherRowText = contentOf(first);
  // The search string is ten characters long, and its first hit is in the row of picture 0. The
  // new table has the same picture and parameters as `first` but another result, which a join
  // cannot settle by keeping one of them.
  otherRowText.replace(otherRowText.find(",measured,"), 10, ",refused,");
  putFile(otherRow, otherRowText);
  // The tail shared by the messages about parameters. `first` was measured without options, so
  // these are the default values, and a differing part is compared with the first one given.
  const std::string provenance = ", but " + first + " with version 0.2.0, lpf1 1, lpf2 1, prah 42, bin 1";

  const struct {
    std::string part;
    std::string message;
  } cases[] = {
      {otherThreshold, otherThreshold + ": measured with version 0.2.0, lpf1 1, lpf2 1, prah 40, bin 1" + provenance},
      {binned, binned + ": measured with version 0.2.0, lpf1 1, lpf2 1, prah 42, bin 2" + provenance},
      {otherVersion, otherVersion + ": measured with version 9.2.0, lpf1 1, lpf2 1, prah 42, bin 1" + provenance},
      {czech, czech + ": its header differs from that of " + first},
      {headless, headless + ": the first line is not the header of merovac-cli's table (a part "
                            "written with --no-header, or by another version)"},
      {cut, cut + ": row 3 is cut short"},
      {otherRow, archive.pictures[0] + ": in " + first + " and in " + otherRow + " with different rows"},
      {archive.dir.file("missing.csv"), "Unable to open file \"" + archive.dir.file("missing.csv") + "\""},
  };
  for (const auto& c : cases) {
    const CliResult joined = runWith({"--join", archive.dir.file("joined.csv"), first, c.part});
    EXPECT_EQ(joined.status, 2) << c.part;
    // Only the first line is compared; whatever the program prints after it is left open.
    EXPECT_EQ(joined.err.substr(0, joined.err.find('\n')), "merovac-cli: --join: " + c.message);
    // The cases share one output path, so a table left behind by one of them would fail the later
    // ones too.
    EXPECT_FALSE(std::filesystem::exists(archive.dir.file("joined.csv"))) << c.part;
  }

  // Parts in the Czech style join as such.
  const CliResult czechJoined = runWith({"--join", "-", czech, archive.measure(0, 2, "czech1.csv", {"--csv-style", "excel-cs"})});
  EXPECT_EQ(czechJoined.status, 0) << czechJoined.err;
  // The three bytes are the UTF-8 byte order mark. The join was given no style, so it took that of
  // its parts.
  EXPECT_EQ(czechJoined.out.substr(0, 3), "\xEF\xBB\xBF");

  // The joined table never replaces a part or the list, and a join measures nothing.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--join", first, first, good},
        {"--join", archive.list, "--files-from", archive.list, first}}) {
    // In the first case the output is also a part, in the second it is the list. Writing there
    // would destroy input that the join still needs.
    const CliResult refused = runWith(args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("would overwrite"), std::string::npos) << refused.err;
  }
  // The part still begins with its header, so the refusal came before the file was opened for
  // writing.
  EXPECT_EQ(contentOf(first).substr(0, 5), "path,");
  // Refused although the option is valid for a measuring run: accepting it would suggest that the
  // rows were made with 40.
  const CliResult measuring = runWith({"--join", "-", "--prah", "40", first});
  EXPECT_EQ(measuring.status, 2);
  EXPECT_EQ(measuring.err.substr(0, measuring.err.find('\n')),
            "merovac-cli: --join measures nothing: the parameters do not apply (the parts' tables "
            "carry their own)");
}

TEST(CliSkipDone, KeepsMeasuredAndRefusedRowsAndMeasuresTheRest) {
  Archive archive;
  const std::string one = archive.measure(0, 5, "one.csv");
  // A table that does not exist keeps nothing; the run writes its own table.
  const std::string table = archive.dir.file("t.csv");
  // Pictures 1, 3 and 4 give the table one measured, one refused and one failed row, so the
  // resumed run meets each kind once.
  CliResult first = runWith({"--quiet", "--skip-done", table, "--csv", table, archive.pictures[1],
                             archive.pictures[3], archive.pictures[4]});
  EXPECT_EQ(first.status, 1) << first.err;
  // The refused picture's row is kept, the failed one measured again; a picture already
  // measured has no lines in the log.
  const CliResult resumed = runWith({"--skip-done", table, "--csv", table, "--files-from", archive.list});
  EXPECT_EQ(resumed.status, 1) << resumed.err;
  // The old table held pictures 1, 3 and 4; the new one has all five in the order of the list, so
  // kept rows are merged into their places and not simply followed by the new ones.
  EXPECT_EQ(contentOf(table), contentOf(one));
  // The table goes to a file and `--quiet` is left out, so standard output holds the log. A name
  // missing from it means that the picture was not measured again.
  EXPECT_EQ(resumed.out.find("fibre2"), std::string::npos) << resumed.out;
  EXPECT_EQ(resumed.out.find("small"), std::string::npos) << resumed.out;
  EXPECT_NE(resumed.out.find("fibre1"), std::string::npos) << resumed.out;
  EXPECT_NE(resumed.out.find("broken"), std::string::npos) << resumed.out;

  // The workbook of a resumed run is that of one run over the whole list.
  const std::string book = archive.dir.file("one.xlsx");
  archive.measure(0, 5, "again.csv", {"--xlsx", book});
  const std::string partial = archive.measure(1, 3, "partial.csv");
  // The table holds pictures 1 and 2 only. Their part of the workbook has to come from the kept
  // rows, that of the other three from this run.
  const CliResult withBook = runWith({"--quiet", "--skip-done", partial, "--csv", partial, "--xlsx",
                                      archive.dir.file("resumed.xlsx"), "--files-from", archive.list});
  EXPECT_EQ(withBook.status, 1) << withBook.err;
  EXPECT_EQ(contentOf(archive.dir.file("resumed.xlsx")), contentOf(book));

  // Rows of other parameters are measured again with this run's.
  const CliResult other = runWith({"--quiet", "--prah", "40", "--skip-done", table, "--csv", "-",
                                   "--files-from", archive.list});
  const std::vector<std::vector<std::string>> rows = parseCsv(other.out);
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(fieldOf(rows, i, "prah"), "40");

  const struct {
    std::vector<std::string> args;
    std::string message;
  } refusals[] = {
      {{"--skip-done", table, "--csv-style", "excel-cs", "--csv", archive.dir.file("cs.csv")},
       "--skip-done: " + table + " is written in another --csv-style"},
      {{"--skip-done", table, "--csv", table, "--report", archive.dir.file("r.html")},
       "--skip-done keeps rows of a table, and --report needs each picture's measurement: make "
       "the report with --join from the finished table"},
      {{"--skip-done", table}, "--skip-done needs --csv"},
      {{"--skip-done", table, "--csv", table, "--no-header"},
       "--skip-done keeps a table that has its header: leave out --no-header"},
      {{"--skip-done", archive.pictures[0], "--csv", "-"},
       "--skip-done: " + archive.pictures[0] + ": the first line is not the header of "
       "merovac-cli's table (a part written with --no-header, or by another version)"},
  };
  for (const auto& c : refusals) {
    // A picture is added to every case so that the run has something to measure and the refusal
    // comes from the options.
    std::vector<std::string> args = c.args;
    args.push_back(archive.pictures[0]);
    const CliResult refused = runWith(args);
    EXPECT_EQ(refused.status, 2) << c.message;
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), "merovac-cli: " + c.message);
  }
  // Only --csv may rewrite the table that --skip-done reads.
  const CliResult overwrite = runWith({"--skip-done", table, "--csv", archive.dir.file("x.csv"),
                                       "--report", table, archive.pictures[0]});
  EXPECT_EQ(overwrite.status, 2);
  // Covers all the runs since the table was completed: neither the run with 40 nor any refused one
  // has touched it.
  EXPECT_EQ(contentOf(table), contentOf(one));
}

// Tables of every fibre join and resume as the chain's do; what needs each segment is refused
// without the segments table, and a row measured the other way is measured again.
TEST(CliJoin, TablesOfEveryFibreJoinAndResume) {
  Archive archive;
  // The options of a part with every fibre. Each run names its own segments table, or a later part
  // would replace the one before.
  const auto all = [&](const char* segments) {
    return std::vector<std::string>{"--fibres", "all", "--segments", archive.dir.file(segments)};
  };
  const std::string whole = archive.dir.file("whole.csv");
  std::vector<std::string> wholeRun = all("whole_s.csv");
  wholeRun.insert(wholeRun.end(), {"--quiet", "--csv", whole, "--xlsx", archive.dir.file("whole.xlsx"), "--summary"});
  // Only the three fibres that measure are taken, so the runs here are expected to end with status
  // 0.
  wholeRun.insert(wholeRun.end(), archive.pictures.begin(), archive.pictures.begin() + 3);
  const CliResult wholeSummary = runWith(wholeRun);
  ASSERT_EQ(wholeSummary.status, 0) << wholeSummary.err;
  const std::string first = archive.measure(0, 1, "first.csv", all("first_s.csv"));
  const std::string rest = archive.measure(1, 3, "rest.csv", all("rest_s.csv"));
  // The segments tables are not needed as long as only the table of pictures is joined.
  const CliResult joined = runWith({"--join", archive.dir.file("joined.csv"), first, rest});
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(contentOf(archive.dir.file("joined.csv")), contentOf(whole));
  // With the parts' segments tables among the parts (in any order): the segments table, the
  // workbook and the summary of one run.
  const CliResult withSegments =
      runWith({"--join", archive.dir.file("joined2.csv"), "--segments", archive.dir.file("joined_s.csv"), "--xlsx",
               archive.dir.file("joined.xlsx"), "--summary", archive.dir.file("rest_s.csv"), first, rest,
               archive.dir.file("first_s.csv")});
  EXPECT_EQ(withSegments.status, 0) << withSegments.err;
  EXPECT_EQ(contentOf(archive.dir.file("joined2.csv")), contentOf(whole));
  EXPECT_EQ(contentOf(archive.dir.file("joined_s.csv")), contentOf(archive.dir.file("whole_s.csv")));
  EXPECT_EQ(contentOf(archive.dir.file("joined.xlsx")), contentOf(archive.dir.file("whole.xlsx")));
  // The whole stream is compared, so the join may add no note of its own to the summary.
  EXPECT_EQ(withSegments.err, wholeSummary.err);
  EXPECT_NE(withSegments.err.find("fibre segments: "), std::string::npos) << withSegments.err;
  // `rest` holds pictures 1 and 2 and its segments table is left out. The join stops at the first
  // picture it cannot complete, so only picture 1 is named.
  const CliResult summary = runWith({"--join", "-", "--summary", first, rest, archive.dir.file("first_s.csv")});
  EXPECT_EQ(summary.status, 2);
  EXPECT_EQ(summary.err, "merovac-cli: --join: " + archive.pictures[1] +
                             ": measured with --fibres all, and no segments table among the parts holds its "
                             "segments whole, which --summary, --xlsx and --segments need: give the parts' "
                             "--segments tables too\n");
  const CliResult report = runWith({"--join", "-", "--report", archive.dir.file("r.html"), first});
  EXPECT_EQ(report.status, 2);
  EXPECT_EQ(report.err, "merovac-cli: --join: " + archive.pictures[0] +
                            ": measured with --fibres all, which --report does not measure again: make the "
                            "report with a run of --fibres all over the pictures\n");

  // The table of picture 0 is read and rewritten in place and grows to three rows. It needs no
  // `--segments`, because neither a summary nor a workbook is asked for.
  std::vector<std::string> resume = {"--quiet", "--fibres", "all", "--skip-done", first, "--csv", first};
  resume.insert(resume.end(), archive.pictures.begin(), archive.pictures.begin() + 3);
  EXPECT_EQ(runWith(resume).status, 0);
  EXPECT_EQ(contentOf(first), contentOf(whole));
  const CliResult centre = runWith({"--skip-done", whole, "--csv", "-", archive.pictures[0]});
  const std::vector<std::vector<std::string>> centreRows = parseCsv(centre.out);
  // A filled width beside an empty polarity shows that the row was measured anew without `--fibres
  // all` and not copied from the old table.
  EXPECT_NE(fieldOf(centreRows, 1, "width_px"), "") << centre.out;
  EXPECT_EQ(fieldOf(centreRows, 1, "fibre_polarity"), "") << centre.out;

  // `std::pair` turns the literals into `const char*`, so both entries have one type although the
  // messages differ in length. The loop could not deduce its list otherwise.
  for (const auto& [args, message] :
       {std::pair{std::vector<std::string>{"--fibres", "all", "--skip-done", whole, "--csv", whole, "--summary"},
                  "--skip-done with --fibres all: --summary and --xlsx need the kept pictures' segments, which are "
                  "read back from the --segments table of the run resumed: give --segments"},
        std::pair{std::vector<std::string>{"--join", "-", "--fibres", "all"},
                  "--join measures nothing: --fibres and --polarity do not apply"}}) {
    std::vector<std::string> refusedArgs = args;
    // The table stands as the input in both cases, as a part in the join, so neither command line
    // is refused for having none.
    refusedArgs.push_back(whole);
    const CliResult refused = runWith(refusedArgs);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), std::string("merovac-cli: ") + message);
  }
}

// A resumed run of every fibre keeps the kept pictures' segments from the segments table it
// wrote before: its segments table, summary and workbook are those of one run over the whole
// list. A kept picture whose segments are not all in that table is measured again.
TEST(CliSkipDone, EveryFibreKeepsTheSegmentsOfTheKeptPictures) {
  Archive archive;
  const std::string whole = archive.dir.file("whole.csv"), wholeSegments = archive.dir.file("whole_s.csv");
  // The list includes the refused and the failed picture, hence the status 1 expected here and of
  // the resumed runs over the list.
  const CliResult one = runWith({"--quiet", "--fibres", "all", "--csv", whole, "--segments", wholeSegments, "--xlsx",
                                 archive.dir.file("whole.xlsx"), "--summary", "--files-from", archive.list});
  ASSERT_EQ(one.status, 1) << one.err;
  const std::string table = archive.dir.file("t.csv"), segments = archive.dir.file("t_s.csv");
  // The same two files are read and written, so this command can be repeated with more pictures.
  // At the first run neither exists, which means that nothing is kept.
  const std::vector<std::string> resume = {"--quiet", "--fibres", "all", "--skip-done", table, "--csv", table,
                                           "--segments", segments};
  std::vector<std::string> part = resume;
  part.insert(part.end(), {archive.pictures[1], archive.pictures[2]});
  ASSERT_EQ(runWith(part).status, 0);

  std::vector<std::string> rest = resume;
  rest.insert(rest.end(), {"--xlsx", archive.dir.file("t.xlsx"), "--summary", "--files-from", archive.list});
  const CliResult resumed = runWith(rest);
  EXPECT_EQ(resumed.status, 1) << resumed.err;
  EXPECT_EQ(contentOf(table), contentOf(whole));
  EXPECT_EQ(contentOf(segments), contentOf(wholeSegments));
  EXPECT_EQ(contentOf(archive.dir.file("t.xlsx")), contentOf(archive.dir.file("whole.xlsx")));
  // The summary counts the kept pictures and their segments as well, not just what this run
  // measured.
  EXPECT_EQ(resumed.err, one.err);
  EXPECT_NE(resumed.err.find("fibre segments: "), std::string::npos) << resumed.err;

  // Stopped after the pictures' table was put in place but before the segments table: the
  // picture whose segments are missing is measured again, the others kept.
  const std::string fibre2 = archive.pictures[1];
  // Leaves out the lines that name this picture. The header does not name it and stays, so the
  // table is still valid and merely lacks one picture's segments.
  std::istringstream lines(contentOf(segments));
  std::string kept, line;
  while (std::getline(lines, line))
    if (line.find(fibre2) == std::string::npos) kept += line + "\n";
  putFile(segments, kept);
  std::vector<std::string> again = resume;
  again.insert(again.end(), {"--files-from", archive.list});
  // The table of pictures has a good row for this picture, but the row alone does not count as
  // done: both tables must be whole again afterwards.
  const CliResult remeasured = runWith(again);
  EXPECT_EQ(remeasured.status, 1) << remeasured.err;
  EXPECT_EQ(contentOf(segments), contentOf(wholeSegments));
  EXPECT_EQ(contentOf(table), contentOf(whole));
  // Run without `--quiet`, so the log would show anything measured. Its being empty proves that
  // the repaired segments were accepted.
  const CliResult logged = runWith({"--fibres", "all", "--skip-done", table, "--csv", table, "--segments", segments,
                                    archive.pictures[0], archive.pictures[1]});
  EXPECT_EQ(logged.out, "") << "both kept: nothing measured";

  // A missing segment only costs a new measurement, but an unknown header stops the run, since the
  // file may not be the program's own table to replace.
  putFile(segments, "path,segment\n");
  const CliResult foreign = runWith(again);
  EXPECT_EQ(foreign.status, 2);
  EXPECT_EQ(foreign.err.substr(0, foreign.err.find('\n')),
            "merovac-cli: --skip-done: " + segments +
                ": the first line is not the header of merovac-cli's segments table (one of another version)");
}

TEST(CliFilesFrom, AnEmptyListGivesTheHeaderAloneAndStatusZero) {
  TempDir dir;
  putFile(dir.file("empty.txt"), "");
  // The escape ends at the "p" because that is not a hexadecimal digit; a name starting with a to
  // f would be read as part of the byte.
  for (const auto& [style, header] : {std::pair{"plain", "path,status,"}, std::pair{"excel-cs", "\xEF\xBB\xBFpath;status;"}}) {
    const CliResult run = runWith({"--quiet", "--csv", dir.file("part.csv"), "--csv-style", style,
                                   "--files-from", dir.file("empty.txt")});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string table = contentOf(dir.file("part.csv"));
    // The length counts bytes, the byte order mark included: 15 for the Czech style, 12 for the
    // plain one.
    EXPECT_EQ(table.substr(0, std::string(header).size()), header);
    // `style` is a `const char*`, so it is compared through a `std::string`; comparing two
    // pointers would not compare the text.
    EXPECT_EQ(parseCsv(table, style == std::string("plain") ? ',' : ';').size(), 1u);
  }
  // An empty folder is still nothing to measure.
  std::filesystem::create_directory(dir.file("none"));
  EXPECT_EQ(runWith({"--csv", "-", dir.file("none")}).status, 1);
}

TEST(CsvRead, SplitsQuotedFieldsAndGivesTheTextBack) {
  FileReport report;
  // One path with everything that can upset a reader: a leading equals sign, which spreadsheets
  // take for a formula, both separators, quotes and a line break inside a field.
  report.path = "=a,\"b\"\nc;d.bmp";
  report.reasons = {"'quoted'"};
  for (const CsvStyle style : {CsvStyle{}, CsvStyle{CsvStyle::Dialect::ExcelCs, false},
                               CsvStyle{CsvStyle::Dialect::Plain, true}}) {
    std::ostringstream text;
    writeCsvHeader(text, style);
    writeCsvRow(text, report, style);
    // The style is not passed in: the reader has to find the dialect from the text.
    const CsvTableRead table = parseCsvTable(text.str(), "t");
    EXPECT_EQ(table.style.dialect, style.dialect);
    ASSERT_EQ(table.rows.size(), 1u);
    // Header and row together must give the text back byte for byte, the line break inside the
    // path included. Kept rows can then be written out again without a change.
    EXPECT_EQ(table.rows[0].bytes, text.str().substr(table.header.size()));
    EXPECT_EQ(table.rows[0].fields, csvFieldsOf(report, style));
    // The fields are held as written, with any guard still on them, so a caller who wants the real
    // path has to go through `unguardedText` with the right style.
    EXPECT_EQ(unguardedText(table.rows[0].fields[table.column("path")], style), report.path);
    EXPECT_EQ(unguardedText(table.rows[0].fields[table.column("message")], style), "'quoted'");
  }
}

// --skip-done reads the segments table back: every reason written must be read as itself.
TEST(CsvRead, GivesEverySegmentsReasonBack) {
  FibreSurvey survey;
  // Walks the reasons until one has an empty name. The first condition lets `None` in whatever its
  // name is. A reason added at the end is therefore covered as soon as it has a name, while a gap
  // in the names would end the loop early.
  for (int r = int(SegmentReason::None); r == int(SegmentReason::None) || *segmentReasonName(SegmentReason(r)); ++r) {
    FibreSegment segment;
    segment.id = r + 1;
    segment.reason = SegmentReason(r);
    survey.segments.push_back(segment);
  }
  // Makes sure that the loop did not end before this reason, since the comparison below would also
  // pass on a shorter list.
  ASSERT_GT(survey.segments.size(), std::size_t(SegmentReason::FibresOverlap));
  std::ostringstream text;
  writeSegmentsCsvHeader(text);
  writeSegmentsCsvRows(text, "a.png", survey);
  const CsvTableRead table = parseSegmentsTable(text.str(), "segments.csv");
  ASSERT_EQ(table.rows.size(), survey.segments.size());
  for (std::size_t k = 0; k < table.rows.size(); ++k)
    EXPECT_EQ(segmentOfRow(table, table.rows[k]).reason, survey.segments[k].reason) << k;
}

}  // namespace
}  // namespace merovac::cli
