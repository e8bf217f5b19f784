#pragma once

struct RunState;

/// Writes a whole comment extension made from text_file in place of a source
/// comment extension (nothing when the text file cannot be opened).
void put_comments(RunState& rs);

/// Writes the same comment extension before the trailer of a source that had
/// none.
void new_comments(RunState& rs);
