/*
 * Defines the columns of the results table in one array, each with its name, caption, unit,
 * explanation and a function that turns a FileReport into a TableCell. A caller gets the whole
 * list from tableColumns or one entry from tableColumn and runs its function on a picture's
 * report; the small helpers above the array choose the cell's kind and mark and leave it empty
 * where the picture has no such figure. cellFromText goes the other way, from written text to a
 * typed cell. It learns most columns' kinds by running these same functions on two sample reports,
 * so a column's function also settles how its text is read back.
 */
#include "report/table_columns.hpp"

#include <array>
#include <optional>

#include "settings/number_text.hpp"
#include "merovac_version.hpp"
#include "platform/error.hpp"
#include "report/fibre_tables.hpp"

namespace merovac {
namespace {

// Keeps the kind Text even for an empty string, whereas word below turns an empty string into an
// empty cell.
TableCell text(std::string value) {
  return {TableCell::Kind::Text, std::move(value), {}};
}
TableCell word(std::string value) {
  return value.empty() ? TableCell{} : TableCell{TableCell::Kind::Word, std::move(value), {}};
}
// Of the number overloads only this one sets the cell's fourth member, so an int figure must reach
// it as an int and not be converted to double on the way.
TableCell number(int value) {
  return {TableCell::Kind::Number, std::to_string(value), {}, true};
}
// Hands the float on without widening it to double in this function. The nearest float to 0.1,
// once widened, would need the digits 0.10000000149011612 to be told apart from other doubles.
TableCell number(float value) {
  return {TableCell::Kind::Number, roundTripText(value), {}};
}
TableCell number(double value) {
  return {TableCell::Kind::Number, roundTripText(value), {}};
}
// Lets a column pass on a figure that may be absent: no value gives an empty cell, not a zero, and
// a present one goes through the double overload.
TableCell number(std::optional<double> value) {
  return value ? number(*value) : TableCell{};
}

// The status and the verdict, marked as a spreadsheet colours them.
TableCell statusWord(std::string name) {
  TableCell cell = word(std::move(name));
  // The comparison reads cell.text because name has been moved from. Every status other than the
  // measured one is marked Bad, so a newly added status would be too.
  if (cell.text != statusName(FileStatus::Measured)) cell.mark = TableCell::Mark::Bad;
  return cell;
}
TableCell verdictWord(std::string name) {
  TableCell cell = word(std::move(name));
  // Only the ok verdict is marked Good; any other text counts as Doubtful. This overwrites the
  // mark of an empty cell as well, which is why cellFromText returns early for empty text.
  cell.mark = cell.text == verdictName(Verdict::Ok) ? TableCell::Mark::Good : TableCell::Mark::Doubtful;
  return cell;
}

// A cell that only a picture the chain measured has (every fibre's figures leave them empty).
template <typename Cell>
TableCell ifMeasured(const FileReport& report, Cell cell) {
  // The callback sees the measurement only when the picture was measured and not surveyed for
  // every fibre. Refused, failed and surveyed pictures all get an empty cell, so the callbacks
  // need no status test of their own.
  return report.status == FileStatus::Measured && !report.fibres ? cell(report.measurement)
                                                                  : TableCell{};
}

// Figure `index` of every fibre's per-picture figures (fibre_tables.hpp).
template <std::size_t index>
TableCell fibreFigure(const FileReport& report) {
  // A column with an index beyond the figures fails to compile instead of reading past their end.
  // The figures are worked out anew at each call, so the fifteen fibre columns compute them
  // fifteen times for one surveyed picture.
  static_assert(index < FibreFigureCount);
  return report.fibres ? fibreFigures(&*report.fibres)[index] : TableCell{};
}

// A figure of a measured picture: its field `field` of the measurement, of the fit's figures or
// of the edge measurement (only where that found edges).
template <auto field>
TableCell measurementFigure(const FileReport& report) {
  // The field is a template argument, so each column gets a plain function of its own, and the
  // field's type picks the number overload: an int count and a double width take different ones
  // without the column saying so.
  return ifMeasured(report, [](const Measurement& m) { return number(m.*field); });
}
// Same as measurementFigure, but for a field of the nested quality figures.
template <auto field>
TableCell fitFigure(const FileReport& report) {
  return ifMeasured(report, [](const Measurement& m) { return number(m.quality.*field); });
}
// Adds a second condition to ifMeasured: a picture may be measured while its edges were not found,
// and then these cells stay empty instead of showing the fields' initial values.
template <auto field>
TableCell edgeFigure(const FileReport& report) {
  return ifMeasured(report, [](const Measurement& m) {
    return m.edges.measured ? number(m.edges.*field) : TableCell{};
  });
}

// A length across the fibre in pixels of a measured picture as micrometres, where it has a
// scale.
template <typename Length>
TableCell micrometres(const FileReport& report, Length lengthPx) {
  // The scale is looked up once, outside the callback, because it depends on the whole report
  // while the callback receives only the measurement. Capturing by reference is sound since
  // ifMeasured runs the callback before it returns.
  const std::optional<double> scale = micrometresAcross(report);
  return ifMeasured(report, [&](const Measurement& m) {
    // The length may be absent as well as the scale, and both are needed for the product: 8 px at
    // 0.25 µm/px gives 2, while a missing scale leaves the cell empty though the pixel column is
    // filled.
    const std::optional<double> px = lengthPx(m);
    return px && scale ? number(*px * *scale) : TableCell{};
  });
}

// Picks the expanded uncertainty out of uncertaintyOf's result and keeps its absence. The pixel
// column and the micrometre column both call this, so the two start from the same value.
std::optional<double> uncertaintyPx(const Measurement& m) {
  const std::optional<WidthUncertainty> u = uncertaintyOf(m);
  return u ? std::optional(u->expandedPx) : std::nullopt;
}

// The order is the tables' order, which scripts read by name or by position: a column is
// only ever appended.
const std::array columns{
    TableColumn{
        "path", "Soubor", "",
        "Cesta k obrázku, jak ji běh dostal; stránka vícestránkového TIFFu jako soubor.tif#2.",
        [](const FileReport& r) { return text(r.path); }},
    TableColumn{"status", "Stav", "",
                "measured (změřeno), refused (odmítnuto) nebo failed (chyba).",
                [](const FileReport& r) { return statusWord(statusName(r.status)); }},
    TableColumn{"message", "Zpráva", "", "Proč obrázek nebyl změřen: hlášení kroků nebo chyba.",
                [](const FileReport& r) { return text(reasonsText(r)); }},
    TableColumn{"width_px", "Šířka", "px",
                "Šířka vlákna mezi oběma proloženými přímkami, kolmo k jejich střednímu směru.",
                measurementFigure<&Measurement::width>},
    TableColumn{"width_um", "Šířka", "µm",
                "Šířka v mikrometrech: šířka v px krát velikost pixelu (s --bin krát K); u "
                "nečtvercových pixelů vzdálenost přímek v mikrometrech.",
                [](const FileReport& r) { return number(widthMicrometres(r)); }},
    TableColumn{"upper_points", "Body horního okraje", "",
                "Počet bodů horního okrajového pásu, jimiž vede horní přímka.",
                measurementFigure<&Measurement::upperCount>},
    TableColumn{"lower_points", "Body dolního okraje", "",
                "Počet bodů dolního okrajového pásu, jimiž vede dolní přímka.",
                measurementFigure<&Measurement::lowerCount>},
    TableColumn{"upper_slope", "Sklon horní přímky", "",
                "Sklon a horní přímky y = a·x + b (y roste dolů).",
                measurementFigure<&Measurement::upperSlope>},
    TableColumn{"upper_offset", "Posun horní přímky", "px", "Posun b horní přímky y = a·x + b.",
                measurementFigure<&Measurement::upperOffset>},
    TableColumn{"lower_slope", "Sklon dolní přímky", "",
                "Sklon a dolní přímky y = a·x + b (y roste dolů).",
                measurementFigure<&Measurement::lowerSlope>},
    TableColumn{"lower_offset", "Posun dolní přímky", "px", "Posun b dolní přímky y = a·x + b.",
                measurementFigure<&Measurement::lowerOffset>},
    TableColumn{"angle_deg", "Úhel přímek", "°",
                "Úhel mezi oběma přímkami (0 pro rovnoběžné), ne směr vlákna.",
                fitFigure<&FitQuality::angleDeg>},
    TableColumn{"upper_rms_px", "RMS horní", "px",
                "Střední kvadratická kolmá vzdálenost bodů horního pásu od jeho přímky.",
                fitFigure<&FitQuality::upperRmsPx>},
    TableColumn{"lower_rms_px", "RMS dolní", "px",
                "Střední kvadratická kolmá vzdálenost bodů dolního pásu od jeho přímky.",
                fitFigure<&FitQuality::lowerRmsPx>},
    TableColumn{"quality", "Posouzení", "",
                "ok, nebo suspect pro šířku, které nelze věřit (důvod v suspect_reason).",
                [](const FileReport& r) {
                  // Goes through verdictWord for the colour mark. A surveyed picture has no single
                  // width to judge, so its cell stays empty and unmarked.
                  return ifMeasured(
                      r, [](const Measurement& m) { return verdictWord(verdictName(verdictOf(m))); });
                }},
    TableColumn{"count_ratio", "Poměr počtu bodů", "",
                "Počet bodů menšího pásu ku počtu bodů většího, 0 až 1.",
                fitFigure<&FitQuality::countRatio>},
    TableColumn{"upper_span", "Rozpětí horní", "",
                "Podíl sloupců obrázku, přes které sahá horní pás, 0 až 1.",
                fitFigure<&FitQuality::upperSpan>},
    TableColumn{"lower_span", "Rozpětí dolní", "",
                "Podíl sloupců obrázku, přes které sahá dolní pás, 0 až 1.",
                fitFigure<&FitQuality::lowerSpan>},
    TableColumn{"upper_scatter_px", "Rozptyl horního okraje", "px",
                "Jak daleko se střed horního pásu ve sloupci vzdaluje od přímky (RMS).",
                fitFigure<&FitQuality::upperScatterPx>},
    TableColumn{"lower_scatter_px", "Rozptyl dolního okraje", "px",
                "Jak daleko se střed dolního pásu ve sloupci vzdaluje od přímky (RMS).",
                fitFigure<&FitQuality::lowerScatterPx>},
    TableColumn{"edge_width_px", "Šířka z okrajů", "px",
                "Šířka změřená znovu z úrovní zelené podél přímek (medián skupin sloupců).",
                edgeFigure<&EdgeMeasurement::widthPx>},
    TableColumn{"edge_width_sd_px", "Rozptyl šířky z okrajů", "px",
                "Směrodatná odchylka šířek skupin sloupců podél vlákna.",
                edgeFigure<&EdgeMeasurement::widthSdPx>},
    TableColumn{"edge_found_share", "Podíl nalezených okrajů", "",
                "Podíl skupin sloupců, v nichž se našly oba okraje, 0 až 1.",
                [](const FileReport& r) {
                  // Written out instead of using edgeFigure, because the share is shown even when
                  // edges.measured is false; it then tells how few groups had both edges, while
                  // the neighbouring edge columns are empty.
                  return ifMeasured(
                      r, [](const Measurement& m) { return number(m.edges.foundShare); });
                }},
    TableColumn{"upper_line_offset_px", "Odstup horního okraje", "px",
                "O kolik leží horní okraj v úrovních zelené od horní přímky.",
                edgeFigure<&EdgeMeasurement::upperLineOffsetPx>},
    TableColumn{"lower_line_offset_px", "Odstup dolního okraje", "px",
                "O kolik leží dolní okraj v úrovních zelené od dolní přímky.",
                edgeFigure<&EdgeMeasurement::lowerLineOffsetPx>},
    TableColumn{"plateau_min", "Nejnižší úroveň uvnitř", "",
                "Nejnižší úroveň mezi okraji (0 pozadí, 1 vlákno).",
                edgeFigure<&EdgeMeasurement::plateauMin>},
    TableColumn{"edge_rise_px", "Náběh okraje", "px", "Přes kolik pixelů úroveň na okraji stoupá.",
                edgeFigure<&EdgeMeasurement::edgeRisePx>},
    TableColumn{"edge_two_step", "Dvojstupňový okraj", "",
                "Podíl okraje ve druhém stupni (lem, svatozář), 0 až 1.",
                edgeFigure<&EdgeMeasurement::twoStepShare>},
    TableColumn{"width_uncertainty_px", "Nejistota šířky (95 %)", "px",
                "Rozšířená nejistota šířky (k = 2), viz docs/accuracy.md.",
                [](const FileReport& r) {
                  // uncertaintyPx returns an optional, so the cell is empty also for a measured
                  // picture whose uncertainty could not be given.
                  return ifMeasured(r,
                                    [](const Measurement& m) { return number(uncertaintyPx(m)); });
                }},
    TableColumn{"width_uncertainty_um", "Nejistota šířky (95 %)", "µm",
                "Rozšířená nejistota šířky v mikrometrech.",
                [](const FileReport& r) { return micrometres(r, uncertaintyPx); }},
    TableColumn{"suspect_reason", "Důvod podezření", "",
                "První pravidlo, podle něhož je šířka podezřelá (edges_not_found, disagree, …).",
                [](const FileReport& r) {
                  return ifMeasured(r, [](const Measurement& m) {
                    const std::vector<SuspectReason> reasons = suspectReasons(m);
                    // Only the first rule is written, so the order in which suspectReasons lists
                    // them decides what the table shows. With no reasons the list has no front,
                    // hence the test before it.
                    return reasons.empty() ? TableCell{} : word(reasonName(reasons.front()));
                  });
                }},
    TableColumn{
        "advice", "Rada", "",
        "Nastavení, které podezřelý nebo odmítnutý obrázek změří dobře (lpf1=4;prah=30).",
        [](const FileReport& r) { return r.advice ? word(adviceText(*r.advice)) : TableCell{}; }},
    TableColumn{
        "advice_width_px", "Šířka podle rady", "px", "Šířka, kterou dává nastavení z rady.",
        [](const FileReport& r) { return r.advice ? number(r.advice->widthPx) : TableCell{}; }},
    TableColumn{"scale_um_per_px", "Velikost pixelu", "µm/px",
                "Velikost pixelu souboru (před --bin); u nečtvercových pixelů jeho šířka.",
                [](const FileReport& r) {
                  // Depends on the scale alone and not on the status, so a refused picture with a
                  // known pixel size still shows it.
                  return r.scale ? number(r.scale->micrometresPerPixel) : TableCell{};
                }},
    TableColumn{"scale_source", "Zdroj měřítka", "",
                "Odkud je velikost pixelu: option, tiff, imagej, ome, bmp, settings nebo none.",
                [](const FileReport& r) {
                  // A report without a scale is named through ScaleSource::None, the same way as a
                  // scale whose source is None, so both give the same word.
                  return word(scaleSourceName(r.scale ? r.scale->source : ScaleSource::None));
                }},
    TableColumn{"bin", "Slučování pixelů", "",
                "Kolik pixelů v každém směru se sloučilo v jeden (--bin; 1 žádné).",
                [](const FileReport& r) { return number(r.bin); }},
    TableColumn{"exif_orientation", "Orientace EXIF", "",
                "Orientace EXIF (1 až 8), podle níž se obrázek JPEG otočil, jak ho ukazují prohlížeče.",
                [](const FileReport& r) {
                  // A value that tests false means no orientation to report and leaves the cell
                  // empty.
                  return r.exifOrientation ? number(r.exifOrientation) : TableCell{};
                }},
    TableColumn{"scale_y_um_per_px", "Výška pixelu", "µm/px",
                "Výška pixelu souboru (před --bin); u čtvercových pixelů táž jako jeho šířka.",
                [](const FileReport& r) {
                  return r.scale ? number(r.scale->micrometresPerPixelY()) : TableCell{};
                }},
    TableColumn{"outer_width_px", "Vnější šířka", "px",
                "Šířka mezi vnějšími okraji celého profilu napříč vláknem (vlákno o více vrstvách "
                "měří vnější vrstvu).",
                [](const FileReport& r) {
                  return ifMeasured(r, [](const Measurement& m) {
                    // The same condition as in edgeFigure: without measured edges there is no
                    // outer width to show.
                    return m.edges.measured ? number(m.edges.outerWidthPx) : TableCell{};
                  });
                }},
    TableColumn{"layers", "Vrstvy", "", "Kolik vrstev (plošin) má profil mezi vnějšími okraji.",
                [](const FileReport& r) {
                  return ifMeasured(r, [](const Measurement& m) {
                    return m.edges.measured ? number(m.edges.layers) : TableCell{};
                  });
                }},
    TableColumn{"advice_quality", "Posouzení podle rady", "",
                "Posouzení šířky, kterou dává nastavení z rady (ok nebo suspect).",
                [](const FileReport& r) {
                  // Uses plain word and not verdictWord, so the advice's verdict carries no colour
                  // mark; only the status and quality columns have one. The cell depends on the
                  // advice alone, whatever the picture's status.
                  return r.advice ? word(verdictName(r.advice->verdict)) : TableCell{};
                }},
    TableColumn{"advice_uncertainty_px", "Nejistota šířky podle rady", "px",
                "Rozšířená nejistota (95 %) šířky, kterou dává nastavení z rady.",
                [](const FileReport& r) { return r.advice ? number(r.advice->uncertaintyPx) : TableCell{}; }},
    TableColumn{"edge_misfit_px", "Neshoda tvaru okraje", "px",
                "Zbytek proložení okraje rozmazaným schodem nad dvojnásobkem šumu, dělený jeho "
                "největším sklonem.",
                edgeFigure<&EdgeMeasurement::misfitPx>},
    TableColumn{"edge_residual_ratio", "Zbytek proti šumu", "",
                "Zbytek proložení okraje rozmazaným schodem vůči šumu obrázku.",
                edgeFigure<&EdgeMeasurement::residualRatio>},
    TableColumn{"edge_fit_offset_px", "Posun proloženého okraje", "px",
                "Jak daleko leží střed proloženého schodu od nalezeného okraje.",
                edgeFigure<&EdgeMeasurement::fitOffsetPx>},
    TableColumn{"plateau_dip", "Pokles plošiny", "",
                "Nejnižší úroveň plošiny vůči nižší z mediánových úrovní po obou stranách, 0 až 1.",
                edgeFigure<&EdgeMeasurement::plateauDip>},
    TableColumn{"orientation_deg", "Směr vlákna", "°",
                "Směr vlákna ve stupních proti směru hodinových ručiček od osy x obrázku, jak ho "
                "vidíme (řádky rostou dolů), 0 až 180.",
                [](const FileReport& r) {
                  return ifMeasured(r, [](const Measurement& m) {
                    // Takes the slopes of both lines, since the two need not be parallel. This is
                    // the fibre's direction, unlike angle_deg, which is the angle between the
                    // lines.
                    return number(fibreOrientationDeg(m.upperSlope, m.lowerSlope));
                  });
                }},
    TableColumn{"lpf1", "LPF1", "", "Parametr prvního filtru dolní propusti, s nímž se měřilo.",
                [](const FileReport& r) { return number(r.parameters.lpf1); }},
    TableColumn{"lpf2", "LPF2", "", "Parametr druhého filtru dolní propusti, s nímž se měřilo.",
                [](const FileReport& r) { return number(r.parameters.lpf2); }},
    TableColumn{"prah", "Práh", "", "Práh prahování (0 až 255), s nímž se měřilo.",
                [](const FileReport& r) { return number(r.parameters.prah); }},
    TableColumn{"version", "Verze", "", "Verze programu, který měřil.",
                [](const FileReport&) { return word(std::string(versionText())); }},
    TableColumn{"fibre_polarity", "Polarita vláken", "", "Jaká vlákna --fibres all hledalo: bright (světlá) nebo dark (tmavá).", fibreFigure<0>},
    TableColumn{"fibre_segments", "Úseky", "", "Počet úseků vláken, které --fibres all našlo.", fibreFigure<1>},
    TableColumn{"fibre_ok_segments", "Úseky ok", "", "Počet úseků s posouzením ok.", fibreFigure<2>},
    TableColumn{"fibre_width_mean_px", "Průměrná šířka úseků", "px", "Průměr šířek úseků ok.", fibreFigure<3>},
    TableColumn{"fibre_width_sd_px", "Směrodatná odchylka šířek úseků", "px", "Směrodatná odchylka šířek úseků ok.", fibreFigure<4>},
    TableColumn{"fibre_width_median_px", "Medián šířek úseků", "px", "Medián šířek úseků ok.", fibreFigure<5>},
    TableColumn{"fibre_width_p5_px", "5. percentil šířek úseků", "px", "5. percentil šířek úseků ok.", fibreFigure<6>},
    TableColumn{"fibre_width_p95_px", "95. percentil šířek úseků", "px", "95. percentil šířek úseků ok.", fibreFigure<7>},
    TableColumn{"fibre_weighted_mean_px", "Průměrná šířka vážená délkou", "px", "Průměr šířek úseků ok vážený jejich délkou.", fibreFigure<8>},
    TableColumn{"fibre_weighted_sd_px", "Směrodatná odchylka vážená délkou", "px", "Směrodatná odchylka šířek úseků ok vážená jejich délkou.", fibreFigure<9>},
    TableColumn{"fibre_weighted_median_px", "Medián vážený délkou", "px", "Medián šířek úseků ok vážený jejich délkou.", fibreFigure<10>},
    TableColumn{"fibre_weighted_p5_px", "5. percentil vážený délkou", "px", "5. percentil šířek úseků ok vážený jejich délkou.", fibreFigure<11>},
    TableColumn{"fibre_weighted_p95_px", "95. percentil vážený délkou", "px", "95. percentil šířek úseků ok vážený jejich délkou.", fibreFigure<12>},
    TableColumn{"fibre_order_s", "Parametr uspořádání S", "", "Uspořádání směrů úseků ok vážené délkou, 0 (náhodné) až 1 (rovnoběžné).", fibreFigure<13>},
    TableColumn{"fibre_ok_length_px", "Délka úseků ok", "px", "Součet délek úseků ok.", fibreFigure<14>},
    TableColumn{"plateau_notch", "Zářez plošiny", "",
                "Nejhlubší úzký zářez plošiny vůči nejvyšším úrovním do náběhu okraje po obou "
                "stranách, 0 až 1.",
                edgeFigure<&EdgeMeasurement::plateauNotch>},
    TableColumn{"second_notch", "Druhý zářez plošiny", "",
                "Nejhlubší další zářez plošiny dál od prvního než dvojnásobek jeho dosahu, 0 až 1 "
                "(0, kde je plošina na to krátká).",
                edgeFigure<&EdgeMeasurement::secondNotch>},
    TableColumn{"notch_width_px", "Šířka zářezu", "px",
                "Šířka nejhlubšího zářezu v polovině jeho hloubky.",
                edgeFigure<&EdgeMeasurement::notchWidthPx>},
    TableColumn{"dip_offset", "Poloha poklesu", "",
                "Jak daleko leží nejhlubší pokles plošiny od jejího středu, 0 (střed) až 1 (okraj).",
                edgeFigure<&EdgeMeasurement::dipOffset>},
};

}  // namespace

// The span views the array itself and copies nothing, so its elements are the very objects whose
// addresses cellFromText relies on.
std::span<const TableColumn> tableColumns() {
  return columns;
}

const TableColumn& tableColumn(std::string_view name) {
  for (const TableColumn& column : columns)
    if (column.name == name) return column;
  throw Error("no table column " + std::string(name));
}

// The column must be a reference to an element of this array, as tableColumns and tableColumn give
// it, and not a copy: its place in kinds is the distance of its address from the array's start.
TableCell cellFromText(const TableColumn& column, std::string text) {
  if (text.empty()) return {};
  // These two columns go first because their marks depend on the word itself, which the table of
  // kinds does not hold; the same helpers as in the columns rebuild kind and mark.
  if (column.name == "status") return statusWord(std::move(text));
  if (column.name == "quality") return verdictWord(std::move(text));
  // Each column's kind, from a picture that has every figure of the chain and from one that
  // has every fibre's figures.
  static const std::array<TableCell::Kind, columns.size()> kinds = [] {
    // The sample values are never written anywhere; they only have to make the column functions
    // return a filled cell. A new column whose condition neither sample meets would be read back
    // as a Word, so a numeric one needs its field filled in here.
    FileReport full;
    full.status = FileStatus::Measured;
    full.measurement.edges.measured = true;
    full.measurement.edges.foundGroups = 4;
    full.measurement.edges.foundShare = 1.0;
    full.measurement.edges.outerWidthPx = 1.0;
    full.advice = Advice{};
    full.scale = PixelScale{1.0, ScaleSource::Option};
    FileReport fibres = full;
    // A second report is needed because one cannot fill all columns: as soon as fibres is set,
    // ifMeasured leaves the chain's figures empty, and without it fibreFigure does. One segment is
    // enough to have something to survey.
    fibres.fibres = FibreSurvey{.segments = {FibreSegment{.id = 1, .lengthPx = 1.0}}};
    std::array<TableCell::Kind, columns.size()> kinds{};
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // The chain's sample is asked first and the surveyed one only where that gave nothing.
      // width_px gets its kind from the first; fibre_segments is empty there and takes its kind
      // from the second.
      kinds[i] = columns[i].cell(full).kind;
      if (kinds[i] == TableCell::Kind::Empty) kinds[i] = columns[i].cell(fibres).kind;
    }
    return kinds;
  }();
  // A column the full picture leaves empty holds one of the program's words.
  const TableCell::Kind kind = kinds[std::size_t(&column - columns.data())];
  // The text goes into the cell as it stands, neither parsed nor reformatted, so a number keeps
  // the digits it was written with.
  return {kind == TableCell::Kind::Empty ? TableCell::Kind::Word : kind, std::move(text), {}};
}

// Adds the unit in brackets, which is what tells columns with the same caption apart: width_px
// becomes "Šířka [px]" and width_um "Šířka [µm]". A column without a unit, such as "Stav", gets
// its caption alone, with no empty brackets.
std::string columnHeading(const TableColumn& column) {
  std::string heading(column.caption);
  if (!column.unit.empty()) heading += " [" + std::string(column.unit) + "]";
  return heading;
}

}  // namespace merovac
