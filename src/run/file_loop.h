#pragma once

struct RunState;

/// Visits every ordinary file that matches source_file, calling the selected
/// command's per-file routine for each; Esc between two files ends the run.
void do_files(RunState& rs);
