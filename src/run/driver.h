#pragma once

#include <cstddef>
#include <cstdlib>

#include "run/parallel_visits.h"

class Console;
class Disk;
struct RunState;

/// How the driver obtains its working buffers; std::malloc by default, a
/// failing one in tests of the shortage message.
using Allocate = void* (*)(std::size_t);

/// The whole program: banner, command line, buffers, help or the selected
/// command's frame. argv[0] is the program's name. Returns the exit status.
/// With workers.make_disk the run may visit its files on worker threads, each
/// with a disk of its own.
int run_program(int argc, const char* const* argv, Console& con, Disk& disk,
                Allocate allocate = std::malloc, WorkerSetup workers = {});

/// Reads the switches and the three names of the command line into rs.
/// Returns false when a name is longer than a slot holds (after printing a
/// message that names it).
bool check_args(RunState& rs, int argc, const char* const* argv);

/// True when the command line sends the copy or the extracted text to
/// standard output ("-" as the destination), so that every message must go
/// to the error output. Reads the line as check_args does, without a run.
bool writes_data_to_standard_output(int argc, const char* const* argv);

/// Prints the help text.
void help_screen(RunState& rs);
