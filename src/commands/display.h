#pragma once

struct FileWork;

/// The display command's work on one source file: every comment extension
/// shown a page at a time.
void display_comments(FileWork& rs);
