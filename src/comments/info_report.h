#pragma once

#include <cstdint>

struct RunState;

/// True when the size text (width, "X", height) holds the search string
/// (the destination slot, in capitals).
bool size_text_holds(RunState& rs, std::uint16_t width, std::uint16_t height);

/// The info command's work on one file: the scan, then the file's entry:
/// every file in the full listing, or with a search string only a file whose
/// size text (width, "X", height) contains it, which is counted. A file that
/// cannot be opened or is not a GIF gets no entry.
void display_info(RunState& rs);
