#pragma once

struct RunState;

/// Visits every file the run's sources name (a pattern's matches, a walk
/// down a tree, a list, the records of --set-from, standard input), each
/// handed as a FileJob to the run's visits (run/visits.h), in walk order;
/// Esc between two files ends the run.
void do_files(RunState& rs);
