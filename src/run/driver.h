#pragma once

#include <cstddef>
#include <cstdlib>

#include "run/command_line.h"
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
int run_program(const CommandLine& line, Console& con, Disk& disk,
                Allocate allocate = std::malloc, WorkerSetup workers = {});
/// The same, reading the line first.
int run_program(int argc, const char* const* argv, Console& con, Disk& disk,
                Allocate allocate = std::malloc, WorkerSetup workers = {});

/// The parts of the run's record that taking the command line fills
/// (check_args) and works through.
LineParts line_parts_of(RunState& rs);
