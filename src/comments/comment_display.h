#pragma once

struct RunState;

/// Put before the name and the system's reason when the extract command's
/// text file cannot be made.
constexpr char kTextFileOpenFailed[] =
    "\n\nError opening destination text file";

/// Reads one comment extension through, then shows it a page at a time
/// (display) or writes its bytes with a closing 0x1A to the text file named
/// by extract_file (extract). The text file is created at the source's first
/// comment and emptied at each later one; close_text_file ends it.
void get_comments(RunState& rs);

/// Closes the extract command's text file after the walk of a source, when
/// one was created.
void close_text_file(RunState& rs);
