#pragma once

// The short names that remain, for a reader meeting them for the first time.
// The parts of each of the run's names (RunNames) carry a prefix: s for the
// source GIF, d for the destination, t for the text file: sdrive, sdir,
// sfile, sext (drive, directory, name, extension), and so on; the text
// file's extension is plain `text`. The open files are shandle, dhandle and
// thandle alike. In the info command's size filter, swidth and sheight are
// the width and height as text ("string"); flen, in the create command's
// insertion, is the bytes of the text file still to be written; kBufMax
// (gif/gif_layout.h) is the fill of transfer_buffer above which it is
// written out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/charset.h"
#include "base/fixed_text.h"
#include "commands/file_job.h"
#include "commands/run_config.h"
#include "comments/comment_display.h"
#include "comments/gather.h"
#include "comments/info_report.h"
#include "comments/insertion.h"
#include "comments/search.h"
#include "console/console.h"
#include "console/placed_console.h"
#include "gif/block_transfer.h"
#include "gif/file_problems.h"
#include "gif/gif_header.h"
#include "gif/gif_layout.h"
#include "gif/metadata_strip.h"
#include "gif/overwrite_guard.h"
#include "platform/disk.h"
#include "platform/name_split.h"
#include "platform/written_files.h"

class ProgressLine;

/// The file in hand: its header facts, its handles and the marks its walk
/// sets. Header facts are taken anew from each header; the marks are cleared
/// by FileWork::reset_current_file before each file.
/// The handles of the source and destination, block_byte, source_ended and
/// interlaced are the block transfer's (gif/block_transfer.h).
struct CurrentFile : GifHeaderFacts, TransferFile {
  /// The info command's per-file mark: this file has a comment.
  bool comment_flag = false;
  /// The find command's per-file mark: this file has been counted.
  bool found_in_file = false;
  /// The extract command's per-file mark: the file under the text file's
  /// name was kept, and the comments are passed by.
  bool text_file_kept = false;

  /// The open text file.
  Handle thandle = -1;

  /// The width that names shown on screen (the current file, its copy, its
  /// text file) are padded to with blanks.
  std::int16_t display_width = 0;

  /// Under --set-from, the comments the current file's record gives, which
  /// become its comments; null when the record leaves them as they are.
  const std::vector<std::string>* set_comments = nullptr;
  /// Under --set-from, the XMP packet the current file's record gives,
  /// which becomes its one packet in the place of xmp_packet; null when the
  /// record leaves it out or sets it null (set_removes_xmp: the copy then
  /// leaves the file's packets out).
  const std::string* set_xmp_packet = nullptr;
  bool set_removes_xmp = false;
  /// The loop's look at the current file's name (FileJob::looked_at); null
  /// when it took none.
  const NameLook* looked_at = nullptr;
};

/// The working buffers, allocated once by the driver.
struct RunBuffers {
  /// The buffer sub-block chains are copied through.
  std::uint8_t* transfer_buffer = nullptr;
  /// A stretch of the comment being read.
  char* comment = nullptr;
  /// The find command's search string, folded as comments are.
  char* folded_search_text = nullptr;
  /// Bytes of the comment's stretch in hand in comment.
  std::int32_t comment_length = 0;
};

/// The record a command's work on one file takes, and nothing of the run
/// beyond it: the run's settings and names (the names the current file's,
/// taken from its FileJob), the file in hand, the working buffers, the
/// context the work writes through (the console and the disk, the only ways
/// out; the remembered cursor of placed messages, with the spinner's step;
/// the files written; the progress line), and what came of the file so far
/// (its outcome marks, which visit_file in run/visit_file.h returns as its
/// FileOutcome). Its parts are grouped by how long they live; their fields
/// are reached directly (rs.command, rs.block_byte).
///
/// It holds no state of the run as a whole: no totals, no place in the walk,
/// no workers. The run's record (RunState, run/run_state.h) is one, the
/// record its visits in turn work in, with the run's totals and the loop's
/// count beside it; each worker has one of its own. Commands and the
/// helpers of a visit take this, never the run's record.
struct FileWork : RunSettings,
                  RunNames,
                  CurrentFile,
                  RunBuffers,
                  RememberedCursor,
                  FileProblemReport {
  FileWork(Console& console, Disk& disk) : con(console), disk(disk) {}
  FileWork(const FileWork&) = delete;
  FileWork& operator=(const FileWork&) = delete;

  Console& con;
  Disk& disk;
  /// Where a quiet run writes its results, past the silenced con; null when
  /// the run is not quiet and results go to con as every message does.
  Console* result_console = nullptr;
  /// The console that takes the command's results (found names, entries,
  /// records, comment text).
  Console& results() { return result_console ? *result_console : con; }

  /// What came of the file in hand, cleared before each visit and returned
  /// as its FileOutcome. file_failed: it could not be opened, read or
  /// written, or its name was refused: the run says no "Done." and its exit
  /// status is 2. file_warned: it drew a warning (the overwrite warning, no
  /// GIF, or an end before the trailer): the run still says "Done.", but its
  /// exit status, 2, tells a script. file_found: the find and info commands
  /// counted it found (0 or 1). They are set through mark_failed and
  /// mark_warned, which the run's record also adds to its totals.
  bool file_failed = false;
  bool file_warned = false;
  std::int32_t file_found = 0;

  /// The display command's pager was told to go on with the next file or to
  /// end the display of every file (comments/comment_display.h); the file
  /// loop ends the run at the second as after its last file.
  PagerStop pager_stop = PagerStop::kNone;

  /// The files the run has written, and the directories they went into.
  WrittenFiles written;

  /// The progress line while the file loop runs under --progress; null
  /// otherwise.
  ProgressLine* progress_line = nullptr;

  /// The one reset between files, called before each visit: the current
  /// file's marks, and the comment texts and text file name of the file
  /// before.
  void reset_current_file();
  /// Takes the job's names into the record for its visit: the source's
  /// name as shown and its parts, the destination's directory, the display
  /// width, and the parts of its --set-from record (pointed at where the
  /// job holds them: the job outlives its visit).
  void take_job(const FileJob& job);
  /// Lets go of the job's --set-from parts once its visit is over.
  void let_go_of_job();
  /// The record's settings and names, as the run's configuration.
  RunConfig config() const { return {*this, *this}; }
  /// The file the command writes for the current file: the create command's
  /// copy, the extract command's text file.
  PathText& output_name() {
    return command == Command::kCreate ? dest_file : extract_file;
  }
  /// The console with the remembered cursor, for placed messages.
  PlacedConsole placed() { return {con, *this}; }
  /// Stores the console cursor as the remembered cursor.
  void store_cursor() { placed().store_cursor(); }
  /// Moves the console cursor to the remembered cursor.
  void goto_remembered() { placed().goto_remembered(); }
  /// The parts of the run the moves of the current file's blocks work with.
  TransferParts transfer_parts();
  /// The settings the guard on the output name follows, and the parts it
  /// works with.
  OverwriteSettings overwrite_settings() const;
  OutputGuard output_guard();
  /// The parts the commands' work on comments takes: where a comment is read
  /// from, the search string, the found files' count, the info entry, the
  /// display and the extraction of a comment, the insertion of the run's
  /// comment.
  CommentSource comment_source();
  SearchString search_string();
  FoundFiles found_files();
  InfoEntry info_entry();
  CommentShowing comment_showing();
  CommentExtraction comment_extraction();
  CommentInsertion comment_insertion();
  /// Reports a failed open on the error output (the message, a blank and
  /// the name tried, ": ", the system's text for the error, a newline) and
  /// marks the file failed. An empty name is left out.
  void report_failed_open(const char* message, std::string_view name) override;
  /// One line on the error output for a file the run had trouble with:
  /// "picnote: NAME: what happened". Every file that is no GIF, ends early,
  /// cannot be opened, draws a warning or is passed over gets one, in walk
  /// order, so that the error output is a list a script can read.
  void report_file_problem(std::string_view name,
                           std::string_view what) override;
  /// The same line, for a problem whose message the screen shows already
  /// (no GIF, an early end, a failed open, an input named as the output) or
  /// that the screen never told (a match the run wrote itself): written
  /// only where the error output is not on the screen (a pipe, a file, a
  /// quiet run), so that the screen stays as it is drawn.
  void list_file_problem(std::string_view name, std::string_view what) override;
  void mark_warned() override { file_warned = true; }
  void mark_failed() override { file_failed = true; }
  /// "Name too long: " and the name on the error output. A name that cannot
  /// be held is refused whole: a cut name can mean another file.
  void refuse_long_name(std::string_view name);

 protected:
  /// The run's record owns the buffers and frees them.
  ~FileWork() = default;
};
