#pragma once

#include <optional>
#include <string>

#include "advice/advice.hpp"
#include "fibres/fibre_mask.hpp"
#include "fibres/segment_measurement.hpp"
#include "measurement/measurement.hpp"

namespace merovac {

// The quality rule's verdicts and the advice in Czech sentences for users; the figures with
// the given decimal separator.

// One sentence: the verdict's first reason with the figure behind it and what to do, or, for an
// ok width, the agreement that makes it ok.
std::string qualityExplanation(const Measurement& measurement, const std::string& decimalSeparator);

// "S LPF1 = 4 vychází 40,00 px (ok)." or "S LPF1 = 8 a prahem 30 vychází ...".
std::string adviceSentence(const Advice& advice, const std::string& decimalSeparator);

// The status line of one measured width: "120,00 ± 0,05 px (ok): <explanation>", for a suspect
// width "... (podezřelá): <explanation>", then, when there is advice, " S LPF1 = 4 vychází
// 40,00 px (ok)." The window shows this for the width it measured.
std::string widthStatusLine(const Measurement& measurement, const std::optional<Advice>& advice,
                            const std::string& decimalSeparator);

// Why a fibre segment is suspect, "příliš krátký úsek" and so on; empty for an ok segment.
std::string segmentReasonText(SegmentReason reason);
// The fibres looked for: "tmavá", "světlá" (auto: "zvolí se ze snímku").
std::string polarityText(Polarity polarity);

}  // namespace merovac
