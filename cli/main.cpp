#include <iostream>

#include "cli/cli_run.hpp"
#include "platform/console.hpp"
#include "platform/safe_write.hpp"

int main(int argc, char** argv) {
  merovac::prepareStandardStreams();
  std::ios::sync_with_stdio(false);
  // A run stopped part-way leaves the old table, and no temporary file beside it.
  merovac::removeTemporaryFilesOnTermination();
  return merovac::cli::runCli(merovac::commandLineArguments(argc, argv),
                              merovac::detectNumberSeparators(), std::cout, std::cerr,
                              merovac::stderrIsTerminal(), merovac::stdoutIsTerminal());
}
