/*
 * Answers the console questions on POSIX systems, where arguments and output bytes pass through
 * unchanged and isatty alone tells a terminal.
 */
#include <unistd.h>

#include "platform/console.hpp"

namespace merovac {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::optional<std::vector<std::string>> wildcardMatches(const std::string&) { return std::nullopt; }

void prepareStandardStreams() {}

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace merovac
