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
      break;
  }
  return "Nelze proložit přímku MNČ! (dolni)";
}

}  // namespace merovac
