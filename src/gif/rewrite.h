#pragma once

struct RunState;

/// The create command's work on one source file: a GIF89a copy with its
/// comments replaced, dropped or added.
void write_newgif(RunState& rs);
