#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Why a picture of W x H pixels cannot be measured, in the order the intake tests it: wider than
// 1600, taller than 1600, narrower than 100, lower than 100; empty when it can.
std::vector<Refusal> pictureSizeRefusals(std::int64_t W, std::int64_t H);

}  // namespace merovac
