#pragma once

#include <string_view>

struct RunState;

/// True when text, converted and folded as comments are, holds the search
/// string (the destination slot), folded alike: the find command's test on a
/// whole text.
bool folded_text_holds(RunState& rs, std::string_view text);

/// The find command's work on one comment extension: reads it through,
/// converted by --charset (DecodedComment), folding line breaks and runs of
/// blanks into single blanks in it and in the search string alike, compares
/// ASCII letters in capitals and others by Unicode case folding
/// (UnicodeFold), and prints the found line; the file is counted once
/// however many of its comments match.
void search_comments(RunState& rs);
