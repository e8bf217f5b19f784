#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "console/plain_console.h"
#include "console/system_console.h"
#include "platform/real_disk.h"
#include "platform/signal_cleanup.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  install_signal_cleanup();
  const CommandLine line = read_command_line(argc, argv);
  // With the copy or the text on standard output, the messages keep off it:
  // one plain stream on the error output, which places nothing with cursor
  // moves, so that data shown on the same terminal is not written over.
  std::unique_ptr<Console> console =
      writes_data_to_standard_output(line)
          ? std::make_unique<PlainConsole>(STDERR_FILENO, STDERR_FILENO)
          : make_system_console();
  // Each directory written into is swept of dead runs' files once a run,
  // whichever thread writes there first.
  const auto sweep = std::make_shared<StaleTemporarySweep>();
  RealDisk disk(sweep);
  WorkerSetup workers;
  workers.make_disk = [sweep] { return std::make_unique<RealDisk>(sweep); };
  workers.output_is_terminal = isatty(STDOUT_FILENO) != 0;
  return run_program(line, *console, disk, std::malloc, workers);
}
