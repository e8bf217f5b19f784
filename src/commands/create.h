#pragma once

// The --xmp document, read before the run, is commands/xmp_file.h.
#include "commands/xmp_file.h"

struct FileWork;

/// The create command's work on one source file: a GIF89a copy with its
/// comments replaced, dropped or added (with --in-place, written over the
/// source: commands/in_place.h).
void write_newgif(FileWork& rs);
