#pragma once

#include <memory>

#include "console/console.h"

/// The console for this process, its standard output on out_fd: a
/// TerminalConsole when out_fd is a terminal whose TERM is set and not
/// "dumb", else a PlainConsole on out_fd and standard error.
std::unique_ptr<Console> make_system_console(int out_fd);
