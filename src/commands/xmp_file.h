#pragma once

struct FileWork;

/// Before a create run with --xmp: reads the XMP document named, checks
/// that it is well-formed XML and makes it the run's packet (its wrapper
/// added when missing). False, after the picnote: line naming the file (and
/// the line of a fault), when it does not open or is not well-formed.
bool load_xmp_packet(FileWork& rs);
