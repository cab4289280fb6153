/*
 * Finds the Pixels start tag that describes a given IFD by plain text search over the XML; no tree
 * is built. omePixelsOfIfd has seriesOf collect one Series for each Image that has a Pixels
 * element, then picks among them by their TiffData ranges or, lacking those, by adding up plane
 * counts. The tags and attribute values are views into the caller's text, so that text must
 * outlive whatever is returned.
 */
#include "picture_files/ome_description.hpp"

#include <charconv>
#include <vector>

namespace merovac {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// An element's start tag, from its "<" to its ">".
struct Tag {
  // A search that finds nothing returns a default Tag; callers recognise it by its empty text.
  std::size_t begin = std::string_view::npos;
  std::string_view text;
  bool selfClosing() const { return text.size() >= 2 && text[text.size() - 2] == '/'; }
};

// The next start tag at or after `from` whose local name (after any "prefix:") is `name`.
Tag nextTag(std::string_view xml, std::size_t from, std::string_view name) {
  for (std::size_t at = xml.find('<', from); at != std::string_view::npos; at = xml.find('<', at + 1)) {
    std::size_t nameBegin = at + 1;
    std::size_t nameEnd = nameBegin;
    while (nameEnd < xml.size() && !isSpace(xml[nameEnd]) && xml[nameEnd] != '>' && xml[nameEnd] != '/') ++nameEnd;
    // The scan stops at a slash, so an end tag such as </Image> yields an empty name and is passed
    // over.
    std::string_view tagName = xml.substr(nameBegin, nameEnd - nameBegin);
    if (const std::size_t colon = tagName.find(':'); colon != std::string_view::npos) tagName.remove_prefix(colon + 1);
    if (tagName != name) continue;
    const std::size_t close = xml.find('>', nameEnd);
    if (close == std::string_view::npos) return {};
    return {at, xml.substr(at, close - at + 1)};
  }
  return {};
}

std::optional<std::uint64_t> count(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text must be a number that fits: "12" gives 12, while "", "-1", " 5", "5x" and a
  // value above UINT64_MAX give none.
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// The IFDs [first, first + planes) of one TiffData element.
struct IfdRange {
  std::uint64_t first = 0;
  std::uint64_t planes = 0;
  // Subtracting instead of computing first + planes avoids overflow when planes is UINT64_MAX.
  // With first 3 and planes 2, IFDs 3 and 4 are covered, and 5 is not because 5 - 3 is 2.
  bool covers(std::uint64_t ifd) const { return ifd >= first && ifd - first < planes; }
};

struct Series {
  std::string_view pixels;
  std::vector<IfdRange> ranges;
  std::uint64_t planes = 0;  // SizeC × SizeZ × SizeT; 0 when not stated
};

// The text of the UUID element inside a TiffData element that starts at `tag`; empty for none.
std::string_view uuidOf(std::string_view xml, const Tag& tag) {
  if (tag.selfClosing()) return {};
  const std::size_t contentBegin = tag.begin + tag.text.size();
  // Leaving "</" out of the search lets it find a prefixed end tag such as </OME:TiffData> as
  // well.
  const std::size_t end = xml.find("TiffData>", contentBegin);
  const std::string_view content = xml.substr(contentBegin, end == std::string_view::npos ? end : end - contentBegin);
  const Tag uuid = nextTag(content, 0, "UUID");
  if (uuid.text.empty() || uuid.selfClosing()) return {};
  const std::size_t textBegin = uuid.begin + uuid.text.size();
  const std::size_t textEnd = content.find('<', textBegin);
  return textEnd == std::string_view::npos ? std::string_view() : content.substr(textBegin, textEnd - textBegin);
}

std::vector<Series> seriesOf(std::string_view xml) {
  const Tag root = nextTag(xml, 0, "OME");
  const std::string_view fileUuid = root.text.empty() ? std::string_view() : xmlAttribute(root.text, "UUID").value_or("");
  std::vector<Series> series;
  for (Tag image = nextTag(xml, 0, "Image"); !image.text.empty();) {
    const Tag next = nextTag(xml, image.begin + image.text.size(), "Image");
    // The body ends where the next Image starts, so an Image without Pixels or TiffData cannot
    // pick up those of the one after it.
    const std::string_view body =
        xml.substr(image.begin, next.text.empty() ? std::string_view::npos : next.begin - image.begin);
    const Tag pixels = nextTag(body, 0, "Pixels");
    if (!pixels.text.empty()) {
      Series s{pixels.text, {}, 1};
      for (const char* size : {"SizeC", "SizeZ", "SizeT"}) {
        const std::optional<std::uint64_t> n = count(xmlAttribute(pixels.text, size));
        // A missing, zero or overflowing size makes the product 0, and it stays 0 through the
        // remaining sizes. Sizes 2, 5 and 3 give 30 planes.
        s.planes = n && *n > 0 && s.planes <= UINT64_MAX / *n ? s.planes * *n : 0;
      }
      for (Tag data = nextTag(body, 0, "TiffData"); !data.text.empty();
           data = nextTag(body, data.begin + data.text.size(), "TiffData")) {
        // The offsets in data count from the start of body, so uuidOf must be given body, not xml.
        const std::string_view uuid = uuidOf(body, data);
        // An element is skipped only when both UUIDs are known and differ; if either is missing it
        // counts as describing this file.
        if (!uuid.empty() && !fileUuid.empty() && uuid != fileUuid) continue;
        const std::optional<std::uint64_t> first = count(xmlAttribute(data.text, "IFD"));
        const std::optional<std::uint64_t> planes = count(xmlAttribute(data.text, "PlaneCount"));
        // Without PlaneCount: one plane when the IFD is named, else every IFD of the file.
        s.ranges.push_back({first.value_or(0), planes.value_or(first ? 1 : UINT64_MAX)});
      }
      series.push_back(s);
    }
    image = next;
  }
  return series;
}

}  // namespace

std::optional<std::string_view> xmlAttribute(std::string_view xml, std::string_view name) {
  for (std::size_t at = xml.find(name); at != std::string_view::npos; at = xml.find(name, at + 1)) {
    // Whitespace must come before the name, so a search for SizeX does not stop inside
    // PhysicalSizeX.
    const bool starts = at > 0 && isSpace(xml[at - 1]);
    const std::size_t i = at + name.size();
    if (!starts || i + 1 >= xml.size() || xml[i] != '=' || (xml[i + 1] != '"' && xml[i + 1] != '\'')) continue;
    const char quote = xml[i + 1];
    const std::size_t end = xml.find(quote, i + 2);
    if (end == std::string_view::npos) return std::nullopt;
    return xml.substr(i + 2, end - i - 2);
  }
  return std::nullopt;
}

std::optional<std::string_view> omePixelsOfIfd(std::string_view xml, std::uint64_t ifd) {
  const std::vector<Series> series = seriesOf(xml);
  if (series.size() == 1) return series.front().pixels;
  bool anyTiffData = false;
  for (const Series& s : series) {
    anyTiffData = anyTiffData || !s.ranges.empty();
    for (const IfdRange& range : s.ranges)
      if (range.covers(ifd)) return s.pixels;
  }
  // Once any range is stated, an IFD outside them all belongs to no series; counting planes here
  // could contradict the ranges.
  if (anyTiffData) return std::nullopt;
  std::uint64_t first = 0;
  for (const Series& s : series) {
    // Without this series' plane count, the first IFD of every later series is unknown too.
    if (s.planes == 0) return std::nullopt;
    // With series of 10 and 4 planes, IFD 12 misses [0, 10) and falls in [10, 14), the second one.
    if (IfdRange{first, s.planes}.covers(ifd)) return s.pixels;
    if (first > UINT64_MAX - s.planes) return std::nullopt;
    first += s.planes;
  }
  return std::nullopt;
}

}  // namespace merovac
