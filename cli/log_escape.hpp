#pragma once

#include <string>
#include <string_view>

namespace merovac::cli {

// The text with its control characters written as escapes, so that a file name can neither
// forge a line of the log nor steer the terminal: \n, \r and \t, \xHH for the other C0
// controls and DEL, \u0080 to \u009F for the C1 controls (UTF-8 C2 80 to C2 9F). Text
// without them comes back unchanged.
std::string escapeControls(std::string_view text);

}  // namespace merovac::cli
