#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/program_exit.h"
#include "comments/comment_display.h"
#include "platform/waiting_replacement.h"
#include "platform/written_files.h"

/// One file of the run, as the file loop hands it to a visit: which file it
/// is and the names the loop made for it. A value: the loop fills one for
/// each file and gives it away, so that a file visited on a worker, or
/// visited again later, is the very file the loop meant, whatever the loop
/// has gone on to since. The visit takes its names into the record it works
/// in (FileWork::take_job); nothing of the job is written back.
struct FileJob {
  /// The source's name as shown: the name, padded with blanks to
  /// display_width, of which the first name_size bytes are the name.
  std::string shown_name;
  std::size_t name_size = 0;
  /// The name as the directory search found it (empty for a name typed or
  /// listed).
  std::string found_name;
  /// The parts of the source's name (drive, directory, name, extension).
  std::string sdrive, sdir, sfile, sext;
  /// The destination's directory: the typed one, or in a walk down a tree
  /// the one below it that the source's directory has.
  std::string ddir;
  /// The width that the names shown for the file are padded to.
  std::int16_t display_width = 0;
  /// The file's place in the walk: the loop's count of files once it is
  /// counted.
  std::int32_t index = 0;
  /// Under --set-from, the parts of the file's record: the comments it
  /// gives, the XMP packet that becomes the file's one packet, or that it
  /// takes the file's packets away (commands/file_work.h, CurrentFile).
  std::optional<std::vector<std::string>> set_comments;
  std::optional<std::string> set_xmp_packet;
  bool set_removes_xmp = false;
  /// The loop's look at the source's name just before the visit, when it
  /// took one (whether the run wrote the file): the visit's own look at the
  /// same name before it opens the file.
  std::optional<NameLook> looked_at;

  /// The name, without the blanks that line it up.
  std::string_view name() const {
    return std::string_view(shown_name).substr(0, name_size);
  }
};

/// A visit that ended the run (a write that failed, a buffer that could not
/// be had): how it ends, and the name of the file it was writing, which a
/// quiet run's line names.
struct RunEnd {
  ProgramExit exit;
  std::string output_name;
};

/// What came of the visit of one file, added to the run's totals in the
/// walk's order by the file loop (RunState::add_outcome).
struct FileOutcome {
  /// The file failed (its run says no "Done." and ends with status 2) or
  /// drew a warning (status 2 all the same).
  bool failed = false;
  bool warned = false;
  /// The find and info commands' count of files found: 0 or 1.
  std::int32_t found = 0;
  /// Where the display command's pager was told to go on.
  PagerStop pager_stop = PagerStop::kNone;
  /// The files a visit on a worker wrote, written in full and waiting to be
  /// put in place in walk order; a visit in its turn puts its own at once
  /// and leaves this empty.
  std::vector<WaitingReplacement> files_waiting;
  /// Set when the visit ended the run.
  std::optional<RunEnd> ended;
};
