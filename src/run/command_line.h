#pragma once

#include <string_view>

#include "run/command_line_words.h"

/// Applies the options and switches of the line to the settings and puts
/// its names into their slots, refusing on the console, with a line that
/// says why, the options and combinations that cannot work. Returns false
/// when something was refused.
bool check_args(LineParts parts, const CommandLine& line);
/// The same, reading the line first.
bool check_args(LineParts parts, int argc, const char* const* argv);

/// True when the command line sends the copy or the extracted text to
/// standard output ("-" as the destination), so that every message must go
/// to the error output. A dry run writes none.
bool writes_data_to_standard_output(const CommandLine& line);
