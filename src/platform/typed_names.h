#pragma once

#include <string>
#include <string_view>

#include "platform/directories.h"

/// A name typed on the command line as the file system is to see it. The
/// names typed may be written as on DOS, with "\" between directories; a
/// name that is there exactly as typed (or, typed without an extension,
/// with ".GIF" after it) is that entry, backslashes and all, and any other
/// has every "\" turned into "/". Only typed names are turned so: a name
/// read from a directory or from a list is the bytes of its entry, never
/// split at a backslash.
std::string typed_name_on_disk(Directories& disk, std::string_view typed);
