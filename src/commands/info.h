#pragma once

struct FileWork;

/// The info command's walk of one source: header fields, colour table size,
/// interlace (of any image) and whether a comment is there. True when the
/// file was opened, was a GIF and its blocks were walked.
bool scan_for_info(FileWork& rs);

/// The info command's work on one file: the scan, then the file's entry
/// (print_info_entry). A file that cannot be opened or is not a GIF gets no
/// entry.
void display_info(FileWork& rs);
