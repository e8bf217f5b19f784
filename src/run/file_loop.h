#pragma once

#include <string_view>

#include "commands/file_job.h"

struct FileVisit;
struct RunState;

/// Visits every ordinary file that matches source_file, calling the selected
/// command's per-file routine for each; Esc between two files ends the run.
void do_files(RunState& rs);

/// The one per-file path of every run: the job's names taken into the
/// record, the current file's marks reset, then the command's routine (or
/// the record of --json) for the file. What came of it is returned, the
/// record's own marks and count left as they were; a visit that ends the
/// run (ProgramExit) says so in the outcome.
FileOutcome visit_file(FileVisit& rs, const FileJob& job);

/// The job's visit in its turn: on a worker while the loop hands files to
/// workers (rs.parallel_visits), else here and now, its outcome added to
/// the run's.
void visit_in_turn(RunState& rs, FileJob&& job);

/// Called with each name the loop is about to take as a source, before it
/// looks at whether the run wrote it; with workers, waits for the visits of
/// the same file under another name.
void before_looking_at(RunState& rs, std::string_view name);

/// Takes one waiting key, if any; Esc ends the run (true). Records are
/// written for a script, which types no keys, so they are never stopped so.
/// The pager's `q` ended the display of every file: true, and nothing said.
bool check_for_escape(RunState& rs);
