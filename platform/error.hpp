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

}  // namespace merovac
