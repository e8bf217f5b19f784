#pragma once

#include <string>
#include <vector>

#include "gif/block_transfer.h"
#include "gif/file_problems.h"
#include "platform/directories.h"
#include "platform/file_handle.h"
#include "platform/name_split.h"

/// What the run's comment is written into the copy with: the transfer
/// buffer and the disk the text file is read from, the directories it is
/// looked for in, the comment given or the text file, and the report of a
/// text file that will not open. The copy it goes to is handed to the
/// calls that write.
struct CommentInsertion {
  TransferParts transfer;
  Directories& names;
  FileProblemReport& problems;
  /// True for the create command, the one that writes comments.
  bool creating;
  /// The text file's name, settled for the current source; the parts of its
  /// name as typed, and the current source's parts.
  PathText& text_file;
  NamePartFields text_parts;
  NamePartFields source_parts;
  Handle& text_handle;
  /// The comment given on the command line or read from standard input, and
  /// whether there is one (in place of a text file).
  std::string& comment_text;
  bool& comment_given;
  /// The comments a --set-from record gives, written in place of the one
  /// comment; null when there are none.
  const std::vector<std::string>* record_comments = nullptr;
};

/// The text file's name for the current source, in the case the file has:
/// the drive and directory typed, or the source's; "*" stands for the
/// source's name and a missing extension is ".TXT". A name typed without a
/// directory that is not beside the source is taken from the current
/// directory when it is there.
std::string find_text_file(const CommentInsertion& insertion);

/// Before a create run with "-" as the text file: reads standard input whole
/// into comment_text (a last byte Ctrl-Z left out, as from a text file) and
/// makes it the run's comment. False, after the message, when it cannot be
/// read.
bool take_text_from_standard_input(const CommentInsertion& insertion);

/// Before a create run: a text file named without a wildcard must open and
/// must not be a GIF file. False, after the message naming it, when it does
/// not open or is one.
bool text_file_opens(const CommentInsertion& insertion);

/// Writes to copy a whole comment extension made from text_file in place of
/// a source comment extension (nothing when the text file cannot be
/// opened); with record_comments, one extension for each of them instead.
/// True when an extension was written.
bool put_comments(const CommentInsertion& insertion, GifSink& copy);

/// Writes the same comment extension before the trailer of a source that had
/// none; true when it was written.
bool new_comments(const CommentInsertion& insertion, GifSink& copy);
