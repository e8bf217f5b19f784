#pragma once

struct FileVisit;

/// The display command's work on one source file: every comment extension
/// shown a page at a time.
void display_comments(FileVisit& rs);
