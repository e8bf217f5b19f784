#pragma once

struct RunState;

/// The find command's work on one comment extension: gathers it, folds line
/// breaks and runs of blanks into single blanks, compares in capitals, and
/// prints the found line; the file is counted once however many of its
/// comments match.
void search_comments(RunState& rs);
