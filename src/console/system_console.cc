#include "console/system_console.h"

#include <unistd.h>

#include "console/plain_console.h"

std::unique_ptr<Console> make_system_console() {
  return std::make_unique<PlainConsole>(STDOUT_FILENO, STDERR_FILENO);
}
