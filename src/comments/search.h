#pragma once

#include <string_view>

struct RunState;

/// True when text, folded as comments are, holds the search string (the
/// destination slot), folded alike: the find command's test on a whole text.
bool folded_text_holds(RunState& rs, std::string_view text);

/// The find command's work on one comment extension: reads it through,
/// folding line breaks and runs of blanks into single blanks in it and in the
/// search string alike, compares in capitals, and prints the found line; the
/// file is counted once however many of its comments match.
void search_comments(RunState& rs);
