#pragma once

#include <string>
#include <string_view>

namespace merovac::cli {

// The text with its control characters written as escapes, so that a file name can neither
// forge a line of the log nor steer the terminal: \n, \r and \t, \xHH for the other C0
// controls, DEL and every byte that is not part of valid UTF-8 (such as a lone 0x9B),
// \u0080 to \u009F for the C1 controls and \u202e and the like for the bidirectional
// controls, which would show the rest of a name reordered. Text without them comes back
// unchanged.
std::string escapeControls(std::string_view text);

}  // namespace merovac::cli
