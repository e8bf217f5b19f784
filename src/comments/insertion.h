#pragma once

#include <string>

struct RunState;

/// The text file's name for the current source, in the case the file has:
/// the drive and directory typed, or the source's; "*" stands for the
/// source's name and a missing extension is ".TXT". A name typed without a
/// directory that is not beside the source is taken from the current
/// directory when it is there.
std::string find_text_file(RunState& rs);

/// Before a create run with "-" as the text file: reads standard input whole
/// into comment_text (a last byte Ctrl-Z left out, as from a text file) and
/// makes it the run's comment. False, after the message, when it cannot be
/// read.
bool take_text_from_standard_input(RunState& rs);

/// Before a create run: a text file named without a wildcard must open and
/// must not be a GIF file. False, after the message naming it, when it does
/// not open or is one.
bool text_file_opens(RunState& rs);

/// Writes a whole comment extension made from text_file in place of a source
/// comment extension (nothing when the text file cannot be opened).
void put_comments(RunState& rs);

/// Writes the same comment extension before the trailer of a source that had
/// none.
void new_comments(RunState& rs);
