#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli_run.hpp"
#include "platform/safe_write.hpp"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // A run stopped part-way leaves the old table, and no temporary file beside it.
  merovac::removeTemporaryFilesOnTermination();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return merovac::cli::runCli(args, merovac::detectNumberSeparators(), std::cout, std::cerr,
                              isatty(STDERR_FILENO) == 1);
}
