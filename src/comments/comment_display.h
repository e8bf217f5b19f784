#pragma once

#include <cstdint>

#include "comments/gather.h"
#include "console/console.h"
#include "console/placed_console.h"
#include "gif/overwrite_guard.h"
#include "platform/disk.h"
#include "platform/name_split.h"

/// Put before the name and the system's reason when the extract command's
/// text file cannot be made.
constexpr char kTextFileOpenFailed[] =
    "\n\nError opening destination text file";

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
/// (FileWork::results), the source's name and extension for the prompts,
/// and the stop a key at the pager asked for.
struct CommentShowing {
  CommentSource source;
  PlacedConsole screen;
  Console& results;
  const NameText& source_name;
  const NameText& source_extension;
  PagerStop& stop;
};

/// What the extract command writes a comment into its text file with: where
/// it is read from, the guard on the text file's name (its output name), the
/// open text file, and the mark that the file under that name was kept.
struct CommentExtraction {
  CommentSource source;
  OutputGuard guard;
  Handle& text_handle;
  bool& text_file_kept;
};

/// Reads one comment extension through and shows it a page at a time (on a
/// plain console, as it stands).
void show_comment(const CommentShowing& showing);

/// Reads one comment extension through and writes its bytes with a closing
/// 0x1A to the text file named by the guard's output name. The text file is
/// created at the source's first comment and emptied at each later one;
/// close_text_file ends it.
void extract_comment(const CommentExtraction& extraction);

/// Closes the extract command's text file after the walk of a source, when
/// one was created; true when it was, and holds what was written.
bool close_text_file(const CommentExtraction& extraction);
