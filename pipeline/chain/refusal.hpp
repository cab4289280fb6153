#pragma once

#include <string>

namespace merovac {

// Why the picture intake or the edge-lines step refused its picture: the picture's size, or
// an edge band too small or in one column to fit a line through.
enum class Refusal {
  TooWide,
  TooTall,
  TooNarrow,
  TooLow,
  TooFewUpperPoints,
  TooFewLowerPoints,
  NoUpperLine,
  NoLowerLine,
};

// The log's line for the refusal ("Příliš velká šířka!", "Málo bodů pro MNČ! (horni)").
std::string refusalLine(Refusal refusal);

}  // namespace merovac
