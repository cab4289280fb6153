#include <iostream>

#include "cli_run.hpp"
#include "platform/console.hpp"

int main(int argc, char** argv) {
  merovac::prepareStandardStreams();
  std::ios::sync_with_stdio(false);
  return merovac::cli::runCli(merovac::commandLineArguments(argc, argv),
                              merovac::detectNumberSeparators(), std::cout, std::cerr,
                              merovac::stderrIsTerminal());
}
