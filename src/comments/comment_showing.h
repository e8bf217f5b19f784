#pragma once

#include <cstdint>

#include "comments/gather.h"
#include "console/console.h"
#include "console/placed_console.h"
#include "platform/name_split.h"

/// What a key at the screen pager's prompt asked for besides the next page:
/// nothing more, the end of this file's comments and on with the next file
/// (`n`), or the end of the display of every file (`q`), as in more and less.
enum class PagerStop : std::uint8_t {
  kNone,
  kNextFile,
  kAllFiles,
};

/// What the display command shows a comment with: where it is read from,
/// the placed console, the console that takes the text on a pipe or file
/// (the results console of a quiet run), the source's name and extension for
/// the prompts, and the stop a key at the pager asked for.
struct CommentShowing {
  CommentSource source;
  PlacedConsole screen;
  Console& results;
  const NameText& source_name;
  const NameText& source_extension;
  PagerStop& stop;
};
