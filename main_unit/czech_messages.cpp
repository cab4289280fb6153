/*
 * Translates the program's English messages into Czech and takes column names out of sentences.
 * czechMessage first tries the form of a damaged file, whose reason has a table of its own, then
 * the patterns for whole messages, whose captures fill a Czech template. Text that neither table
 * knows stays English. Both tables go by the exact wording, so a message reworded where it is
 * raised must be changed here too. withoutColumnNames works apart from this, on the names that
 * tableColumns gives.
 */
#include "main_unit/czech_messages.hpp"

#include <QRegularExpression>
#include <QString>
#include <string_view>
#include <utility>
#include <vector>

#include "report/table_columns.hpp"

namespace {

// The reasons of a damaged file that the readers name themselves.
const std::pair<const char*, const char*> damageReasons[] = {
    {"truncated header", "hlavička je zkrácená"},
    {"compression does not match the bit depth", "komprese neodpovídá barevné hloubce"},
    {"top-down RLE picture", "obrázek RLE uložený shora dolů"},
    {"width is not positive", "šířka není kladná"},
    {"height is zero", "výška je nulová"},
    {"colour mask empty", "barevná maska je prázdná"},
    {"colour mask wider than the pixel", "barevná maska je širší než pixel"},
    {"colour mask not contiguous", "barevná maska není souvislá"},
    {"colour masks overlap", "barevné masky se překrývají"},
    {"pixel data offset inside the header", "data pixelů začínají uvnitř hlavičky"},
    {"pixel data offset past the end of the file", "data pixelů začínají za koncem souboru"},
    {"palette does not fit before the pixel data", "paleta se nevejde před data pixelů"},
    {"palette missing", "chybí paleta"},
    {"RLE data truncated", "data RLE jsou zkrácená"},
    {"pixel data truncated", "data pixelů jsou zkrácená"},
    {"image size field larger than the file", "velikost obrazu v hlavičce přesahuje soubor"},
    {"plane count is not 1", "počet rovin není 1"},
    {"file size field larger than the file", "velikost souboru v hlavičce přesahuje soubor"},
    {"palette index out of range", "index do palety je mimo rozsah"},
    {"RLE data past the picture", "data RLE přesahují obrázek"},
    {"unexpected row layout", "neočekávané uspořádání řádků"},
    {"no picture size", "chybí rozměry obrázku"},
    {"palette picture without a palette", "obrázek s paletou nemá paletu"},
    {"strip too short", "pruh dat je příliš krátký"},
    {"tile size", "chybná velikost dlaždice"},
    {"unreadable", "nečitelný"},
    {"no pixels", "žádné pixely"},
};

// The whole reason must equal a table entry, case included; an unknown one is returned in English
// and then stands behind the Czech beginning of the message.
QString czechReason(const QString& reason) {
  for (const auto& [english, czech] : damageReasons)
    if (reason == QLatin1String(english)) return QString::fromUtf8(czech);
  return reason;
}

// A message's English pattern, its captures numbered \1, \2 in the Czech text. Tried in order.
struct Translation {
  const char* pattern;
  const char* czech;
};
// The raw strings need their delimiter m, because a quoted capture holds a parenthesis followed by
// a quote, which would end a plain raw string. Outside the groups the text is still a regular
// expression, so literal parentheses are escaped; the pattern ending in (\(.*\)) captures them
// along with their content.
const Translation translations[] = {
    {R"m(Unsupported BMP bit depth: (.*))m", "Nepodporovaná barevná hloubka BMP: \\1"},
    {R"m(Unsupported BMP compression: (.*))m", "Nepodporovaná komprese BMP: \\1"},
    {R"m(Unsupported BMP header size: (.*))m", "Nepodporovaná velikost hlavičky BMP: \\1"},
    {R"m(Unsupported JPEG colour space: (.*))m", "Nepodporovaný barevný prostor JPEG: \\1"},
    {R"m(Unsupported TIFF picture: (.*))m", "Nepodporovaný obrázek TIFF: \\1"},
    {R"m(Unsupported TIFF sample format: (.*))m", "Nepodporovaný formát vzorků TIFF: \\1"},
    {R"m(The TIFF file has no page (.*))m", "Soubor TIFF nemá stránku \\1"},
    {R"m((\w+) picture too large)m", "Obrázek \\1 je příliš velký"},
    {R"m(Division by zero)m", "Dělení nulou"},
    {R"m(Floating point overflow)m", "Přetečení čísla s plovoucí čárkou"},
    {R"m(Invalid floating point operation)m", "Neplatná operace s čísly s plovoucí čárkou"},
    {R"m(Out of memory)m", "Nedostatek paměti"},
    {R"m(Nothing to save: the picture is empty)m", "Není co uložit: obrázek je prázdný"},
    {R"m(Settings are not saved: "(.*)" could not be read at start and is left as it was)m",
     "Nastavení se neuložilo: soubor \"\\1\" se při spuštění nepodařilo přečíst, zůstává, jak byl"},
    {R"m(Settings file "(.*)" is larger than 1 MiB)m", "Soubor nastavení \"\\1\" je větší než 1 MiB"},
    {R"m(Settings file "(.*)" is in UTF-16; settings are read as UTF-8 only)m",
     "Soubor nastavení \"\\1\" je v kódování UTF-16; nastavení se čte jen v UTF-8"},
    {R"m(Settings file "(.*)" would grow larger than 1 MiB; it is left as it was)m",
     "Soubor nastavení \"\\1\" by přerostl 1 MiB; zůstává, jak byl"},
    {R"m(The value of "(.*)" holds a line break)m", "Hodnota \"\\1\" obsahuje zalomení řádku"},
    {R"m(This build writes no Excel workbooks)m", "Tato verze programu sešity Excelu neukládá"},
    {R"m(Unable to compress the picture)m", "Obrázek se nepodařilo zkomprimovat"},
    {R"m(Unable to open "(.*)" in the browser)m", "Soubor \"\\1\" se nepodařilo otevřít v prohlížeči"},
    {R"m(Unable to read folder "(.*)")m", "Složku \"\\1\" se nepodařilo přečíst"},
    {R"m(Unable to write file "(.*)": (.*))m", "Soubor \"\\1\" se nepodařilo zapsat: \\2"},
    {R"m(Unable to write the workbook: (.*))m", "Sešit Excelu se nepodařilo zapsat: \\1"},
    {R"m(Unable to write the workbook)m", "Sešit Excelu se nepodařilo zapsat"},
    {R"m("(.*)" is not a picture the list shows (\(.*\)))m", "\"\\1\" není obrázek, který seznam ukazuje \\2"},
    {R"m("(.*)" is one of the measured pictures)m", "\"\\1\" je jeden z měřených obrázků"},
    {R"m(merovac takes one picture or folder to open, not (\d+) arguments)m",
     "merovac otevře jeden obrázek nebo jednu složku, ne \\1 argumentů"},
    {R"m((\w+) is not available)m", "Formát \\1 není k dispozici"},
};

}  // namespace

std::string czechMessage(const std::string& message) {
  const QString text = QString::fromStdString(message);
  // Kept apart from the table because the captured reason is itself translated: "Damaged BMP file:
  // RLE data truncated" gives "Poškozený soubor BMP: data RLE jsou zkrácená". The dot must match
  // line breaks too, or a message with one in its captured part would not match to its end.
  static const QRegularExpression damaged(QRegularExpression::anchoredPattern(R"m(Damaged (\w+) file: (.*))m"),
                                          QRegularExpression::DotMatchesEverythingOption);
  if (const QRegularExpressionMatch match = damaged.match(text); match.hasMatch())
    return ("Poškozený soubor " + match.captured(1) + ": " + czechReason(match.captured(2))).toStdString();
  // Compiled once: the results translate a reason for every row they show.
  static const std::vector<std::pair<QRegularExpression, QString>> compiled = [] {
    std::vector<std::pair<QRegularExpression, QString>> patterns;
    for (const Translation& translation : translations)
      patterns.emplace_back(QRegularExpression(QRegularExpression::anchoredPattern(QString::fromUtf8(translation.pattern)),
                                               QRegularExpression::DotMatchesEverythingOption),
                            QString::fromUtf8(translation.czech));
    return patterns;
  }();
  // The first pattern that matches the whole message decides, so a new pattern that overlaps an
  // older one must stand before it to take effect.
  for (const auto& [pattern, form] : compiled) {
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) continue;
    // Each \N of the template once, so that a captured path holding "\1" stays as it is.
    QString czech;
    for (qsizetype at = 0; at < form.size(); ++at) {
      // The increment steps over the digit, so the loop goes on behind the marker. One digit is
      // read, which limits a template to \1 to \9. For the message Unable to write file "a.csv":
      // disk full, \1 gives a.csv and \2 gives disk full.
      if (form[at] == '\\' && at + 1 < form.size() && form[at + 1].isDigit())
        czech += match.captured(form[++at].digitValue());
      else
        czech += form[at];
    }
    return czech.toStdString();
  }
  return message;
}

// Names are removed only where they stand in parentheses, alone or at either end of a list; the
// same word elsewhere in the sentence stays.
std::string withoutColumnNames(const std::string& sentence) {
  std::vector<std::string_view> names;
  for (const merovac::TableColumn& column : merovac::tableColumns()) names.push_back(column.name);
  std::string text = sentence;
  const auto replaceAll = [&text](const std::string& from, const std::string& to) {
    // The search resumes behind the replacement, so inserted text is not searched again. `from`
    // must not be empty, or with an empty `to` the loop would never advance; the calls below
    // always put punctuation around the name.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  for (const std::string_view name : names) {
    const std::string n(name);
    // The three forms work together over the names: with X and Y both columns, "size (X, Y)"
    // becomes "size (Y)" at X and "size" at Y. The first form takes the space before the
    // parenthesis too, so none is left hanging.
    replaceAll(" (" + n + ")", "");
    replaceAll(", " + n + ")", ")");
    replaceAll("(" + n + ", ", "(");
  }
  return text;
}
