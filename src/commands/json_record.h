#pragma once

struct FileWork;

/// The info and find commands' work on one file under --json: a full walk
/// of the source, written as one JSON record line on standard output when
/// the file is listed (find: a comment holds the search string; info with a
/// search string: the size text holds it; a file that cannot be read or is
/// no GIF: always, with its error). Sets the run's flags as the listing
/// would: an unreadable file is an error, no GIF or a cut file a warning.
void report_record(FileWork& rs);
