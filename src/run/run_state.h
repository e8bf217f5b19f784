#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/disk.h"
#include "platform/name_split.h"
#include "run/fixed_text.h"

/// Sizes of the three working buffers. The comment buffers hold a stretch
/// of a comment's text and the folded search string, which is never longer
/// than a name slot.
constexpr std::size_t kCommentBufferSize = kPathMax + 1;
constexpr std::size_t kByteBufferSize = 50000;

/// Appended to a source name typed without an extension.
constexpr std::string_view kDefaultExtension = ".GIF";

/// Command numbers held in commfunc.
enum Command : std::int16_t {
  kCreate = 0,
  kExtract = 1,
  kDisplay = 2,
  kFind = 3,
  kInfo = 4,
};

/// The one record of all program-wide variables. There is one per run; every
/// routine works on it. The console and the disk are the only ways out.
struct RunState {
  RunState(Console& console, Disk& disk) : con(console), disk(disk) {}
  ~RunState();
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  Console& con;
  Disk& disk;

  // Settings from the command line.
  std::int16_t commfunc = kCreate;
  std::int16_t help = 0;
  /// 1 after --help: the help text is followed by notes on names and on the
  /// long options.
  std::int16_t help_notes = 0;
  PathText source_file;
  PathText dest_file;
  PathText text_file;
  std::int16_t sflags = 0;
  /// 1 after --overwrite: the create and extract commands may write over an
  /// existing GIF file that the destination names without a wildcard.
  std::int16_t overwrite = 0;
  /// Ways past named files. in_place: --in-place, each source replaced by its
  /// copy. comment_given: the comment is comment_text (from --comment, or
  /// from standard input named "-" as the text file), not a text file.
  /// stdin_source, stdout_dest: the source is standard input, the copy or
  /// extracted text goes to standard output (names "-").
  std::int16_t in_place = 0;
  std::int16_t comment_given = 0;
  std::string comment_text;
  std::int16_t stdin_source = 0;
  std::int16_t stdout_dest = 0;

  // Name parts of the three names.
  DriveText sdrive, ddrive, tdrive;
  PathText sdir, ddir, tdir;
  NameText sfile, dfile, tfile;
  NameText sext, dext, text;

  // File loop.
  FindRecord ffblk;
  std::int16_t done = 0;
  /// Counts are 32-bit so that runs over 32767 files still count right.
  std::int32_t filecount = 0;
  std::int16_t namelen = 0;

  // Header of the current file.
  FixedText<4> ftype;
  FixedText<4> gifver;
  std::uint16_t fwidth = 0;
  std::uint16_t fheight = 0;
  std::uint16_t g_colrflag = 0;
  std::uint16_t g_colrsize = 0;
  std::int32_t g_tblsize = 0;

  // Latest image descriptor.
  std::uint16_t l_colrflag = 0;
  std::uint16_t l_colrsize = 0;
  std::int32_t l_tblsize = 0;
  std::uint16_t interlaced = 0;

  // Walk and transfer.
  std::uint16_t blockid = 0;
  std::uint16_t ext_lbl = 0;
  std::int16_t bytecount = 0;
  std::int16_t _eof = 0;
  std::int16_t comment_flag = 0;
  Handle shandle = -1;
  Handle dhandle = -1;
  Handle thandle = -1;
  std::int32_t flen = 0;
  std::int16_t spinpos = 0;
  const char spinner[5] = {'-', '\\', '|', '/', '\0'};
  const std::int32_t buf_max = 49740;
  const std::int16_t extint = 0x21;
  const std::int16_t commlbl = 0xFE;

  // Buffers, allocated once by the driver.
  std::uint8_t* bytebuf = nullptr;
  char* comment = nullptr;
  /// The find command's search string, folded as comments are.
  char* scomment = nullptr;
  std::uint8_t fcomment[256] = {};
  /// Bytes of the comment's stretch in hand in comment.
  std::int32_t comment_length = 0;

  // Remembered cursor.
  std::int16_t xpos = 0;
  std::int16_t ypos = 0;

  // Counters and flags.
  std::int32_t foundcount = 0;
  std::int16_t err_flag = 0;
  /// Some file of the run drew a warning (the overwrite warning, no GIF, or
  /// an end before the trailer): the run still says "Done.", but its exit
  /// status, 2, tells a script. Never cleared.
  std::int16_t warn_flag = 0;
  /// The find command's per-file mark: this file has been counted.
  std::int16_t found_in_file = 0;

  // Texts of the info report, wide enough for every 16-bit value.
  FixedText<6> swidth;
  FixedText<6> sheight;
  FixedText<12> resolution;

  /// Stores the console cursor as the remembered cursor.
  void store_cursor() {
    xpos = static_cast<std::int16_t>(con.wherex());
    ypos = static_cast<std::int16_t>(con.wherey());
  }
  /// Moves the console cursor to the remembered cursor.
  void goto_remembered() { con.gotoxy(xpos, ypos); }
  /// Reports a failed open on the error output (the message, a blank and
  /// the name tried, ": ", the system's text for the error, a newline) and
  /// sets err_flag. An empty name is left out.
  void report_failed_open(const char* message, std::string_view name);
};
