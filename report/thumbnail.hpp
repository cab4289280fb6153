#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "chain/picture.hpp"
#include "chain/stage_state.hpp"
#include "fibres/all_fibres.hpp"

namespace merovac {

// The longest side of a thumbnail, in pixels.
inline constexpr int ThumbnailSide = 128;

// A small PNG of a result view: the picture shrunk by a whole factor so that neither side
// exceeds ThumbnailSide, each pixel the mean of its block, and red where any cell of its
// block is marked (the lines are one pixel wide and would fade in a mean). Cells beyond
// the mark plane count as unmarked. An empty picture gives no bytes.
std::vector<std::uint8_t> thumbnailPng(const Picture& view, const TMarkPlane& marks);
// The same with the marked cells as y * width + x of the view.
std::vector<std::uint8_t> thumbnailPng(const Picture& view, std::span<const std::uint32_t> marks);

// Every fibre's picture: shrunk the same way to at most FibreThumbnailSide, large enough to
// tell the segments apart, each drawn at that size in the colour of its verdict
// (fibre_overlay.hpp), without ids.
inline constexpr int FibreThumbnailSide = 320;
std::vector<std::uint8_t> fibreThumbnailPng(const Picture& picture, const FibreSurvey& survey);

}  // namespace merovac
