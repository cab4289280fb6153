#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "settings/number_text.hpp"

namespace merovac::cli {

// The whole program after start-up: the arguments after the program name, the user's
// number separators, the log (or the CSV with --csv -) on `out`, messages, the summary and
// the progress bar on `err`; the bar only when `errIsTerminal`; no workbook on `out` when
// `outIsTerminal`. Returns the exit status: 0 when every picture got a width, 1 when some
// did not, 2 for a usage error or a refused output, 3 when an output could not be written.
int runCli(const std::vector<std::string>& args, const NumberSeparators& locale,
           std::ostream& out, std::ostream& err, bool errIsTerminal = false,
           bool outIsTerminal = false);

}  // namespace merovac::cli
