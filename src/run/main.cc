#include <unistd.h>

#include <memory>

#include "console/system_console.h"
#include "platform/real_disk.h"
#include "platform/signal_cleanup.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  install_signal_cleanup();
  // With the copy or the text on standard output, the messages keep off it.
  std::unique_ptr<Console> console =
      writes_data_to_standard_output(argc, argv)
          ? make_system_console(STDERR_FILENO)
          : make_system_console(STDOUT_FILENO);
  RealDisk disk;
  return run_program(argc, argv, *console, disk);
}
