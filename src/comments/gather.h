#pragma once

struct RunState;

/// Reads one comment extension's chain, from its first size byte through its
/// terminator (or the end of the source), into comment and comment_length.
/// Whole sub-blocks that would bring the count to 4000 are dropped; a zero
/// byte ends its sub-block's share of the text.
void gather_comments(RunState& rs);
