#include "run/driver.h"

#include <cstring>
#include <string_view>

#include "console/console.h"
#include "platform/disk.h"
#include "platform/name_split.h"
#include "run/ascii_case.h"
#include "run/file_loop.h"
#include "run/program_exit.h"
#include "run/run_state.h"

namespace {

constexpr const char kVersion[] = "PICNOTE V1.0";
/// Appended to a source name typed without an extension.
constexpr std::string_view kDefaultExtension = ".GIF";

struct Switch {
  const char* text;
  const char* dash_text;
  std::int16_t command;  // -1 for the help switches
};

/// The switches in the order they are compared.
constexpr Switch kSwitches[] = {
    {"/c", "-c", kCreate}, {"/e", "-e", kExtract}, {"/d", "-d", kDisplay},
    {"/f", "-f", kFind},   {"/h", "-h", -1},       {"/?", "-?", -1},
    {"/i", "-i", kInfo},
};

/// Applies the switch that arg is, if it is one.
bool apply_switch(RunState& rs, std::string_view arg) {
  if (arg == "--help") {
    rs.help = 1;
    return true;
  }
  for (const Switch& sw : kSwitches) {
    if (!equal_ignoring_case(arg, sw.text) &&
        !equal_ignoring_case(arg, sw.dash_text)) {
      continue;
    }
    if (sw.command < 0) {
      rs.help = 1;
    } else {
      rs.commfunc = sw.command;
    }
    return true;
  }
  return false;
}

void to_capitals(PathText& text) {
  std::string upper(text.view());
  for (char& c : upper) c = ascii_upper(c);
  text.assign(upper);
}

/// Whether a name fits a slot, with room for what the slot may append.
bool name_fits(std::string_view name, std::size_t appended) {
  return name.size() + appended <= kPathMax &&
         final_component_length(name) + appended <= kNameMax;
}

bool refuse_long_name(RunState& rs, std::string_view name) {
  rs.con.eprintf("Name too long: %.*s\n", static_cast<int>(name.size()),
                 name.data());
  return false;
}

bool fill_source(RunState& rs, std::string_view name) {
  if (!name_fits(name, 0)) return refuse_long_name(rs, name);
  rs.source_file.assign(name);
  rs.sflags = static_cast<std::int16_t>(
      fnsplit(rs.source_file.view(), rs.sdrive, rs.sdir, rs.sfile, rs.sext));
  if (rs.sflags & kExtension) return true;
  if (!name_fits(name, kDefaultExtension.size())) {
    rs.source_file.clear();
    return refuse_long_name(rs, name);
  }
  rs.source_file.append(kDefaultExtension);
  return true;
}

bool fill_slot(RunState& rs, PathText& slot, DriveText& drive, PathText& dir,
               NameText& file, NameText& ext, std::string_view name) {
  if (!name_fits(name, 0)) return refuse_long_name(rs, name);
  slot.assign(name);
  fnsplit(slot.view(), drive, dir, file, ext);
  return true;
}

/// Puts a name into the first free slot; says so when all are taken.
bool take_name(RunState& rs, std::string_view name) {
  if (rs.source_file.empty()) return fill_source(rs, name);
  if (rs.dest_file.empty()) {
    return fill_slot(rs, rs.dest_file, rs.ddrive, rs.ddir, rs.dfile, rs.dext,
                     name);
  }
  if (rs.text_file.empty()) {
    return fill_slot(rs, rs.text_file, rs.tdrive, rs.tdir, rs.tfile, rs.text,
                     name);
  }
  rs.con.eprintf(
      "picnote: dropped \"%.*s\": only three names are read; quote wildcard "
      "patterns ('*.gif') so that the shell does not expand them\n",
      static_cast<int>(name.size()), name.data());
  return true;
}

bool allocate_buffers(RunState& rs, Allocate allocate) {
  rs.comment = static_cast<char*>(allocate(kCommentBufferSize));
  if (rs.comment) rs.comment[0] = '\0';
  if (rs.comment)
    rs.scomment = static_cast<char*>(allocate(kCommentBufferSize));
  if (rs.scomment) rs.scomment[0] = '\0';
  if (rs.scomment)
    rs.bytebuf = static_cast<std::uint8_t*>(allocate(kByteBufferSize));
  if (rs.bytebuf) return true;
  rs.con.print("Not enough memory to allocate buffer space.\n");
  return false;
}

void run_create_frame(RunState& rs) {
  do_files(rs);
  if (rs.err_flag == 0) {
    rs.goto_remembered();
    rs.con.print(" \nDone.\n");
  }
}

void run_display_frame(RunState& rs) {
  rs.store_cursor();
  do_files(rs);
  if (rs.err_flag == 0) {
    rs.goto_remembered();
    rs.con.print("Done.\n");
  }
}

void run_search_frame(RunState& rs) {
  if (!rs.dest_file.empty()) {
    rs.con.printf("Searching %s for %s ", rs.source_file.c_str(),
                  rs.dest_file.c_str());
  }
  rs.store_cursor();
  do_files(rs);
  rs.goto_remembered();
  if (!rs.dest_file.empty()) {
    rs.con.printf(" \n\nFound in %d of %d files.\n", rs.foundcount,
                  rs.filecount);
  }
}

void run_frame(RunState& rs) {
  switch (rs.commfunc) {
    case kCreate:
    case kExtract:
      run_create_frame(rs);
      break;
    case kDisplay:
      run_display_frame(rs);
      break;
    default:
      run_search_frame(rs);
      break;
  }
}

bool asks_for_version(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) return true;
  }
  return false;
}

int run(RunState& rs, int argc, const char* const* argv, Allocate allocate) {
  rs.con.print("\n\n");
  rs.con.print(kVersion);
  rs.con.print("\n");
  const bool names_fit = check_args(rs, argc, argv);
  if (!allocate_buffers(rs, allocate)) return 1;
  if (rs.help == 1 || argc <= 1) {
    help_screen(rs);
    return 0;
  }
  if (!names_fit) return 2;
  run_frame(rs);
  return rs.err_flag || rs.warn_flag ? 2 : 0;
}

}  // namespace

bool check_args(RunState& rs, int argc, const char* const* argv) {
  bool all_fit = true;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (apply_switch(rs, arg)) continue;
    if (!take_name(rs, arg)) all_fit = false;
  }
  // The search strings of find and info are compared in capitals; the switch
  // may come after them, so this waits for the whole line.
  if (rs.commfunc == kFind || rs.commfunc == kInfo) to_capitals(rs.dest_file);
  return all_fit;
}

void help_screen(RunState& rs) {
  static constexpr const char* kPieces[] = {
      "Usage: PICNOTE [/option] sourcefile {[destfile] [searchstring]} "
      "[textfile]\n\n",
      "Options: /c       - (default) creates GIF89a destfile from "
      "sourcefile,\n",
      "                    replacing the comments with textfile if "
      "specified.\n\n",
      "         /d       - displays comments from sourcefile on screen\n\n",
      "         /e       - extracts comments only from sourcefile into\n",
      "                    destfile, which is in generic ascii text format\n\n",
      "         /f       - find GIF89a files containing searchstring\n\n",
      "         /i       - displays information for sourcefile. If "
      "searchstring\n",
      "                    is specified, displays filenames with that "
      "resolution\n\n",
      "         /h or /? - displays this help screen\n\n",
  };
  for (const char* piece : kPieces) rs.con.print(piece);
}

int run_program(int argc, const char* const* argv, Console& con, Disk& disk,
                Allocate allocate) {
  if (asks_for_version(argc, argv)) {
    con.print(kVersion);
    con.print("\n");
    con.flush();
    return 0;
  }
  int status;
  {
    RunState rs(con, disk);
    try {
      status = run(rs, argc, argv, allocate);
    } catch (const ProgramExit& exit) {
      status = exit.status;
    }
  }
  con.flush();
  return status;
}
