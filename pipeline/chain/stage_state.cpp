/*
 * Maps a stage number to its path text or plane for the steps sharing the state; the writable
 * overloads reuse the const lookups, so each mapping exists once.
 */
#include "chain/stage_state.hpp"

#include <cassert>
#include <utility>

namespace merovac {

std::string& PipelineState::stagePath(int stage) {
  // The cast is sound because this overload runs only on a non-const object.
  return const_cast<std::string&>(std::as_const(*this).stagePath(stage));
}

const std::string& PipelineState::stagePath(int stage) const {
  switch (stage) {
    case StageLPF1: return File_LPF1;
    case StageGrad: return File_Grad;
    case StageLPF2: return File_LPF2;
    case StagePrah: return File_Prah;
    default: assert(stage == StageMNC); return File_MNC;
  }
}

TStagePlane& PipelineState::stagePlane(int stage) {
  return const_cast<TStagePlane&>(std::as_const(*this).stagePlane(stage));
}

const TStagePlane& PipelineState::stagePlane(int stage) const {
  switch (stage) {
    case StageLPF1: return Data_LPF1;
    case StageGrad: return Data_Grad;
    case StageLPF2: return Data_LPF2;
    default: assert(stage == StagePrah); return Data_Prah;
  }
}

// StageSize keeps its old values too; the emptied paths alone mark every stage as without a
// result.
void PipelineState::reset() {
  CurrentFile.clear();
  File_LPF1.clear();
  File_Grad.clear();
  File_LPF2.clear();
  File_Prah.clear();
  File_MNC.clear();
  BatchMode = false;
  StepFailed = false;
}

}  // namespace merovac
