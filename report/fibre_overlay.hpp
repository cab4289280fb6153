#pragma once

#include <optional>

#include "chain/picture.hpp"
#include "fibres/all_fibres.hpp"
#include "kernels/render.hpp"

namespace merovac {

// The picture with every segment's two located edges drawn through its groups' edge points
// and its id beside its centre: green for an ok segment, orange for a suspect one. The
// segment `highlighted` (by id), if any, is drawn last, in magenta and three pixels wide, so
// that it stands out of a dense mat.
Picture fibreOverlay(const Picture& picture, const FibreSurvey& survey, std::optional<int> highlighted = std::nullopt);

inline constexpr Bgr FibreOkColour{0, 200, 0};
inline constexpr Bgr FibreSuspectColour{0, 140, 255};
inline constexpr Bgr FibreHighlightColour{255, 0, 255};

}  // namespace merovac
