#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "platform/disk.h"
#include "platform/name_split.h"
#include "run/fixed_text.h"

/// Sizes of the three working buffers.
constexpr std::size_t kCommentBufferSize = 4005;
constexpr std::size_t kByteBufferSize = 50000;
/// The comment gathering keeps below this many data bytes.
constexpr std::int32_t kCommentLimit = 4000;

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
  PathText source_file;
  PathText dest_file;
  PathText text_file;
  std::int16_t sflags = 0;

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
  char* scomment = nullptr;
  std::uint8_t fcomment[256] = {};
  std::int32_t comment_length = 0;

  // Remembered cursor.
  std::int16_t xpos = 0;
  std::int16_t ypos = 0;

  // Counters and flags.
  std::int32_t foundcount = 0;
  std::int16_t err_flag = 0;
  /// Some file of the run was no GIF or ended before its trailer: the run
  /// still says "Done.", but its exit status tells a script.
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
  /// Reports a failed open on the error output (the message, ": ", the
  /// system's text for the error, a newline) and sets err_flag.
  void report_failed_open(const char* message);
};
