#pragma once

#include <ostream>
#include <string>

#include "cli/options.hpp"

namespace merovac::cli {

// --join: the tables of a run's parts (`options.inputs`) as one table in `options.join`.
// The parts must have one header and one version and parameters (lpf1, lpf2, prah, bin); a
// picture in more than one part is kept once when its rows are equal. With --files-from the
// joined rows follow the list's pictures (and pages), and each must be in a part. Status 0 when
// joined, 1 when joined with listed pictures missing (each named on `err`), 2 when the parts
// disagree or cannot be read (nothing written), 3 when the table could not be written. With
// --summary, the joined table's summary follows on `err`, its numbers with `decimalSeparator`.
int joinTables(const Options& options, const std::string& decimalSeparator, std::ostream& out,
               std::ostream& err);

}  // namespace merovac::cli
