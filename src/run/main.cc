#include <memory>

#include "console/system_console.h"
#include "platform/real_disk.h"
#include "platform/signal_cleanup.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  install_signal_cleanup();
  std::unique_ptr<Console> console = make_system_console();
  RealDisk disk;
  return run_program(argc, argv, *console, disk);
}
