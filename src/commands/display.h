#pragma once

struct RunState;

/// The display command's work on one source file: every comment extension
/// shown a page at a time.
void display_comments(RunState& rs);
