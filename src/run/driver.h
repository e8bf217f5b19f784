#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "run/parallel_visits.h"

class Console;
class Disk;
struct RunState;
/// A row of the table of long options, and a command switch (driver.cc).
struct LongOption;
struct Switch;

/// A long option (a short one as its long form) as the line gives it: its
/// row (null when there is none of that name), and its value, taken from
/// "=..." or from the next argument.
struct LongWord {
  std::string_view text;
  const LongOption* option;
  std::string_view value;
  bool has_value;
};

/// The command line read once, from the left, its words by kind, each kind
/// in the order given. An option that takes a value takes the next word,
/// whatever it looks like, so the word after --comment is always the
/// comment. Every choice made from the line, before the run (the console,
/// --version, the banner, -q) and in it, is made from this one reading. The
/// views are into argv, which outlives the run.
struct CommandLine {
  std::vector<LongWord> options;
  std::vector<const Switch*> switches;
  std::vector<std::string_view> names;
  /// Nothing follows the program's name.
  bool bare = true;
  /// Whether the option of this long name is on the line, with no value.
  bool holds(std::string_view long_name) const;
};

CommandLine read_command_line(int argc, const char* const* argv);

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

/// Reads the switches and the three names of the command line into rs.
/// Returns false when a name is longer than a slot holds (after printing a
/// message that names it).
bool check_args(RunState& rs, const CommandLine& line);
/// The same, reading the line first.
bool check_args(RunState& rs, int argc, const char* const* argv);

/// True when the command line sends the copy or the extracted text to
/// standard output ("-" as the destination), so that every message must go
/// to the error output. A dry run writes none.
bool writes_data_to_standard_output(const CommandLine& line);

/// Prints the help text.
void help_screen(RunState& rs);
