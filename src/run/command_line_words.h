#pragma once

#include <string_view>
#include <vector>

#include "commands/file_work.h"
#include "run/option_table.h"

class Console;
class Disk;
class FileProblemReport;

/// The command line read once, from the left, against the table of options
/// (run/option_table.h), its words by kind, each kind in the order given.
/// An option that takes a value takes the next word, whatever it looks
/// like, so the word after --comment is always the comment. Every choice
/// made from the line, before the run (the console, --version, the banner,
/// -q) and in it, is made from this one reading. The views are into argv,
/// which outlives the run.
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

/// The parts of the run that taking the line fills, and what it works
/// through: the console for its refusals, the disk for the names typed (a
/// name as it is held there, whether a word names a file), and the run's
/// outcome, warned when the line names no source.
struct LineParts {
  RunSettings& settings;
  RunNames& names;
  Console& con;
  Disk& disk;
  FileProblemReport& outcome;
};
