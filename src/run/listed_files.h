#pragma once

#include <string>

#include "commands/file_job.h"

struct FileWork;
struct RunNames;
struct RunSettings;
struct RunState;
class Visits;

/// Whether the run's files are the records of a --set-from list.
bool takes_records(const RunSettings& settings);

/// The run's sources come from the list that files_from names (--files-from)
/// instead of the source slot of the command line.
bool takes_sources_from_list(const RunSettings& settings);

/// Makes the listed name job's file: its parts and its display name, lined
/// up as a pattern's matches are. False (after a message) when the name
/// does not fit or is no regular file.
bool take_listed_name(RunState& rs, const std::string& name, FileJob& job);

/// The list's name as messages show it: "(stdin)" for standard input.
std::string list_display_name(const RunSettings& rs);

/// Why the line's use of --files-from and -0 cannot work, or null when it
/// can: standard input asked to feed the list and the text file, standard
/// output as the one copy of many files, -0 without a list, -r with one.
const char* list_misuse(const RunSettings& settings, const RunNames& names);

/// Visits every file that the list names, in the list's order, each through
/// the per-file routine a matched file takes, with the name as listed as
/// its display name. A name that is no regular file is reported on the error
/// output and passed over (status 2); Esc between two files ends the run.
void visit_listed_files(RunState& rs, Visits& visits);
