/*
 * Chooses the console from standard output and TERM alone, so redirecting only standard error
 * still gives the terminal one; TERM is checked for null before it is read.
 */
#include "console/system_console.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console/plain_console.h"
#include "console/terminal_console.h"

std::unique_ptr<Console> make_system_console() {
  const char* term = std::getenv("TERM");
  bool terminal = isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' &&
                  std::strcmp(term, "dumb") != 0;
  if (terminal)
    return std::make_unique<TerminalConsole>(STDOUT_FILENO, STDERR_FILENO);
  return std::make_unique<PlainConsole>(STDOUT_FILENO, STDERR_FILENO);
}
