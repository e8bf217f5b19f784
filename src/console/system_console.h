#pragma once

#include <memory>

#include "console/console.h"

/// The console for this process: a TerminalConsole when standard output is
/// a terminal whose TERM is set and not "dumb", else a PlainConsole on
/// standard output and standard error.
std::unique_ptr<Console> make_system_console();
