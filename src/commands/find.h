#pragma once

struct FileWork;

/// The find command's work on one source file: every comment extension
/// searched for the search string; the file is counted once however many of
/// its comments hold it (found_in_file).
void find_comments(FileWork& rs);
