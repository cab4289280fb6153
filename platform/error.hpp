#pragma once

#include <stdexcept>
#include <string>

namespace merovac {

// Every failure the user is told about. The text is the message shown as it stands
// (the window's error report, the command line's stderr, a batch log line).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a failure to get memory (std::bad_alloc) tells the user.
inline constexpr char OutOfMemoryMessage[] = "Out of memory";

}  // namespace merovac
