#pragma once

#include <stdexcept>
#include <string>

namespace merovac {

// Every failure the user is told about. The text is the message shown as it stands
// (the window's error report, the command line's stderr, a batch log line). A failure of the
// system can carry its cause apart ("Permission denied"): the window shows the message
// alone, the command line adds the cause (withCause).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  Error(const std::string& message, std::string cause)
      : std::runtime_error(message), cause_(std::move(cause)) {}

  const std::string& cause() const { return cause_; }

 private:
  std::string cause_;
};

// The message followed by its cause, when it has one: "Unable to create file "x": File name too long".
inline std::string withCause(const Error& error) {
  return error.cause().empty() ? error.what() : std::string(error.what()) + ": " + error.cause();
}

// What a failure to get memory (std::bad_alloc) tells the user.
inline constexpr char OutOfMemoryMessage[] = "Out of memory";

}  // namespace merovac
