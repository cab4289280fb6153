#pragma once

#include <cstdint>
#include <optional>

#include "chain/picture.hpp"
#include "fibres/all_fibres.hpp"
#include "kernels/render.hpp"

namespace merovac {

inline constexpr Bgr FibreOkColour{0, 200, 0};
inline constexpr Bgr FibreSuspectColour{0, 140, 255};
inline constexpr Bgr FibreHighlightColour{255, 0, 255};

// Every segment's two located edges drawn through its groups' edge points onto a picture of
// W x H pixels (blue, green, red; rows of 3 * W bytes, top first) whose pixel spans `shrink`
// pixels of the measured picture each way: green for an ok segment, orange for a suspect
// one, with its id beside its centre when `ids`. The segment `highlighted` (by id), if any,
// is drawn last, in magenta and three pixels wide, so that it stands out of a dense mat.
void drawFibreSegments(std::uint8_t* bgr, int W, int H, const FibreSurvey& survey, int shrink, bool ids,
                       std::optional<int> highlighted = std::nullopt);

// The picture with its segments drawn, ids beside them.
Picture fibreOverlay(const Picture& picture, const FibreSurvey& survey, std::optional<int> highlighted = std::nullopt);

}  // namespace merovac
