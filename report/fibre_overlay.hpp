#pragma once

#include "chain/picture.hpp"
#include "fibres/all_fibres.hpp"

namespace merovac {

// The picture with every segment's two located edges drawn through its groups' edge points
// and its id beside its centre: green for an ok segment, orange for a suspect one.
Picture fibreOverlay(const Picture& picture, const FibreSurvey& survey);

}  // namespace merovac
