/*
 * Turns refusals into log lines and tests a picture's size against the limits.
 */
#include "chain/refusal.hpp"

namespace merovac {

std::string refusalLine(Refusal refusal) {
  switch (refusal) {
    case Refusal::TooWide:
      return "Příliš velká šířka!";
    case Refusal::TooTall:
      return "Příliš velká výška!";
    case Refusal::TooNarrow:
      return "Příliš malá šířka!";
    case Refusal::TooLow:
      return "Příliš malá výška!";
    case Refusal::TooFewUpperPoints:
      return "Málo bodů pro MNČ! (horni)";
    case Refusal::TooFewLowerPoints:
      return "Málo bodů pro MNČ! (dolni)";
    case Refusal::NoUpperLine:
      return "Nelze proložit přímku MNČ! (horni)";
    case Refusal::NoLowerLine:
      // Leaves the switch for the last return, so that every path returns a line.
      break;
  }
  return "Nelze proložit přímku MNČ! (dolni)";
}

std::vector<Refusal> pictureSizeRefusals(std::int64_t W, std::int64_t H) {
  std::vector<Refusal> refusals;
  // The tests are independent and the limits themselves pass: 2000 x 50 gives TooWide, then
  // TooLow, while 100 x 1600 gives an empty list.
  if (W > 1600) refusals.push_back(Refusal::TooWide);
  if (H > 1600) refusals.push_back(Refusal::TooTall);
  if (W < 100) refusals.push_back(Refusal::TooNarrow);
  if (H < 100) refusals.push_back(Refusal::TooLow);
  return refusals;
}

}  // namespace merovac
