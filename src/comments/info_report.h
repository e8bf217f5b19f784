#pragma once

#include <cstdint>

struct RunState;

/// True when the size text (width, "X", height) holds the search string
/// (the destination slot, in capitals).
bool size_text_holds(RunState& rs, std::uint16_t width, std::uint16_t height);

/// The info command's entry of a scanned file: every file in the full
/// listing, or with a search string only a file whose size text (width, "X",
/// height) contains it, which is counted.
void print_info_entry(RunState& rs);
