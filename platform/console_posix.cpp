#include <unistd.h>

#include "platform/console.hpp"

namespace merovac {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void prepareStandardStreams() {}

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace merovac
