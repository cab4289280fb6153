#pragma once

// What an OME-TIFF's description (OME-XML, written into its first page only) says of each
// page of the file.

#include <cstdint>
#include <optional>
#include <string_view>

namespace merovac {

// The start tag of the <Pixels> element of the series that IFD `ifd` (the page, from 0)
// belongs to: the series one of whose TiffData elements covers the IFD (IFD, PlaneCount;
// one naming another file by its UUID does not count); without any TiffData, the series
// laid one after another, SizeC × SizeZ × SizeT planes each. A file of one series has it for
// every page. None when no series has the IFD.
std::optional<std::string_view> omePixelsOfIfd(std::string_view xml, std::uint64_t ifd);

// The value of attribute `name` of the first element in `xml` that has it, between its
// quotes; none when absent.
std::optional<std::string_view> xmlAttribute(std::string_view xml, std::string_view name);

}  // namespace merovac
