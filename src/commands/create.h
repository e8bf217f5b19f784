#pragma once

struct FileVisit;

/// The create command's work on one source file: a GIF89a copy with its
/// comments replaced, dropped or added (with --in-place, written over the
/// source: commands/in_place.h).
void write_newgif(FileVisit& rs);

/// Before a create run with --xmp: reads the XMP document named, checks
/// that it is well-formed XML and makes it the run's packet (its wrapper
/// added when missing). False, after the picnote: line naming the file (and
/// the line of a fault), when it does not open or is not well-formed.
bool load_xmp_packet(FileVisit& rs);
