#pragma once

#include <string>

#include "platform/disk.h"

struct FileWork;

/// What --in-place adds to the create command. The destination is the
/// source itself: its name, without the display padding (which would become
/// part of the name).
void name_destination_as_source(FileWork& rs);

/// A source that ends before its trailer (a download still under way, say),
/// or in which a byte begins no block (what tells which), stays as it is:
/// its copy is dropped, and standard error says what with "; kept as it is".
void keep_source_as_it_is(FileWork& rs, const std::string& what);

/// A read that failed among the bytes after the trailer: a copy without
/// them would lose bytes, so the source is kept and the copy dropped.
void keep_source_missing_trailing_bytes(FileWork& rs);

/// Closes the copy: a copy that is the source byte for byte leaves it
/// untouched (Disk::close_unless_same). Returns what the disk's close gave.
int close_copy_over_source(FileWork& rs, Handle copy);
