#pragma once

struct RunState;

/// Visits every ordinary file that matches source_file, calling the selected
/// command's per-file routine for each; Esc between two files ends the run.
void do_files(RunState& rs);

/// The one per-file path of every run: the current file's marks reset, then
/// the command's routine (or the record of --json) for the file that
/// source_file and its parts name.
void visit_file(RunState& rs);

/// Takes one waiting key, if any; Esc ends the run (true). Records are
/// written for a script, which types no keys, so they are never stopped so.
bool check_for_escape(RunState& rs);
