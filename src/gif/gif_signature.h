#pragma once

#include <string_view>

#include "platform/disk.h"

/// True when the open file's next bytes are "GIF" in any case, as a GIF
/// file begins; reads up to three bytes of it.
bool begins_with_gif_signature(FileReader& disk, Handle handle);

/// True when name is a regular file that begins with "GIF" in any case;
/// looks at the name, then opens the file and closes it again (both the
/// directory and the reading role).
bool names_gif_file(Disk& disk, std::string_view name);
