#pragma once

struct RunState;

/// The walk of one source file for the extract, display and find commands:
/// opens it, checks the header (GIF87a and GIF89a alike), announces the
/// extract command's text file, and hands each comment extension to the
/// command's comment routine.
void extract_comments(RunState& rs);

/// The same walk; true when the file was opened, was a GIF and its blocks
/// were walked (what the info command needs before it prints an entry).
bool scan_file(RunState& rs);
