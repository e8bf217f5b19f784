#include "run/driver.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_case.h"
#include "base/program_exit.h"
#include "comments/insertion.h"
#include "console/console.h"
#include "platform/disk.h"
#include "platform/name_split.h"
#include "run/file_loop.h"
#include "run/run_state.h"

namespace {

constexpr const char kVersion[] = "PICNOTE V1.0";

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

/// A long option: "--name", anywhere on the line. Each is one row of the
/// table below; an argument that begins with "--" and is in no row is
/// refused.
struct LongOption {
  std::string_view name;
  void (*apply)(RunState& rs);
};

constexpr LongOption kLongOptions[] = {
    {"--help",
     [](RunState& rs) {
       rs.help = 1;
       rs.help_notes = 1;
     }},
    {"--json", [](RunState& rs) { rs.json = 1; }},
    {"--overwrite", [](RunState& rs) { rs.overwrite = 1; }},
    {"--recursive", [](RunState& rs) { rs.recursive = 1; }},
    // Answered before the command line is read (run_program).
    {"--version", [](RunState&) {}},
};

bool is_long_option(std::string_view arg) {
  return arg.size() > 2 && arg.starts_with("--");
}

/// Applies the long option arg; false (after a message) when there is none
/// of that name.
bool apply_long_option(RunState& rs, std::string_view arg) {
  for (const LongOption& option : kLongOptions) {
    if (arg != option.name) continue;
    option.apply(rs);
    return true;
  }
  rs.con.eprintf("picnote: unknown option %.*s\n", static_cast<int>(arg.size()),
                 arg.data());
  return false;
}

/// Applies the switch that arg is, if it is one.
bool apply_switch(RunState& rs, std::string_view arg) {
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

/// Puts a name into the first free slot.
bool take_name(RunState& rs, std::string_view name) {
  if (rs.source_file.empty()) return fill_source(rs, name);
  if (rs.dest_file.empty()) {
    return fill_slot(rs, rs.dest_file, rs.ddrive, rs.ddir, rs.dfile, rs.dext,
                     name);
  }
  return fill_slot(rs, rs.text_file, rs.tdrive, rs.tdir, rs.tfile, rs.text,
                   name);
}

/// How many names each command reads: source, then destination or search
/// string, then (create only) the text file.
std::size_t names_read_by(std::int16_t command) {
  switch (command) {
    case kCreate:
      return 3;
    case kDisplay:
      return 1;
    default:
      return 2;
  }
}

const char* switch_of(std::int16_t command) {
  for (const Switch& sw : kSwitches) {
    if (sw.command == command) return sw.text;
  }
  return "";
}

/// Names beyond what the command reads mostly come from a wildcard that the
/// shell expanded; taking them as destinations would write over sources.
void refuse_extra_names(RunState& rs,
                        const std::vector<std::string_view>& names) {
  const std::size_t limit = names_read_by(rs.commfunc);
  std::string extra;
  for (std::size_t i = limit; i < names.size(); ++i) {
    extra.append(" \"").append(names[i]).append("\"");
  }
  rs.con.eprintf(
      "picnote: too many names for %s (it reads %zu):%s; quote wildcard "
      "patterns ('*.gif') so that the shell does not expand them\n",
      switch_of(rs.commfunc), limit, extra.c_str());
}

/// A destination that is a directory, or ends with a separator, holds each
/// file under its own name: "dir/*.*" for the create command and "dir/"
/// (the source's name with ".TXT") for the extract command.
bool settle_directory_destination(RunState& rs) {
  if (rs.commfunc != kCreate && rs.commfunc != kExtract) return true;
  if (rs.dest_file.empty()) return true;
  std::string name(rs.dest_file.view());
  if (name.back() != '/' && name.back() != '\\') {
    if (rs.disk.entry_kind(name) != EntryKind::kDirectory) return true;
    name += '/';
  }
  if (rs.commfunc == kCreate) name += "*.*";
  return fill_slot(rs, rs.dest_file, rs.ddrive, rs.ddir, rs.dfile, rs.dext,
                   name);
}

/// What --help adds after the help text: how names are taken here, and the
/// long options.
void print_help_notes(RunState& rs) {
  static constexpr const char kNotes[] =
      "Names:   A source that names a file exactly as typed is that file;\n"
      "         otherwise it is matched without regard to case (pic finds\n"
      "         pic.gif), and a name that several files match so is refused\n"
      "         as ambiguous. /c reads 3 names, /e /f /i 2 and /d 1; a line\n"
      "         with more is refused. Quote wildcard patterns ('*.gif'), or\n"
      "         the shell expands them into names. A destination that is a\n"
      "         directory, or ends with /, takes each file under its own\n"
      "         name, as dir/*.* does.\n\n"
      "         --overwrite - /c and /e may write over an existing GIF file\n"
      "                       that the destination names without a wildcard;\n"
      "                       without it such a file is kept, with a "
      "warning.\n"
      "         --json      - /i and /f write one JSON record per file on\n"
      "                       standard output (file, version, width, height,\n"
      "                       global_colors, images, interlaced, comments,\n"
      "                       applications, truncated; or file and error).\n"
      "         -r or --recursive - the source pattern is matched in its\n"
      "                       directory and every directory below it, hidden\n"
      "                       ones and links left out; copies and text files\n"
      "                       keep the path below it.\n\n";
  rs.con.print(kNotes);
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

/// Whether the line holds option anywhere; some options count before the
/// line is read.
bool line_holds(int argc, const char* const* argv, const char* option) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], option) == 0) return true;
  }
  return false;
}

/// The run under --json: records, and nothing else, on standard output.
int run_records(RunState& rs) {
  if (rs.commfunc != kFind && rs.commfunc != kInfo) {
    rs.con.eprintf("picnote: --json works with /i and /f only\n");
    return 2;
  }
  do_files(rs);
  return rs.err_flag || rs.warn_flag ? 2 : 0;
}

int run(RunState& rs, int argc, const char* const* argv, Allocate allocate) {
  // Records are read by scripts: no banner before them.
  if (!line_holds(argc, argv, "--json")) {
    rs.con.print("\n\n");
    rs.con.print(kVersion);
    rs.con.print("\n");
  }
  const bool line_taken = check_args(rs, argc, argv);
  if (!allocate_buffers(rs, allocate)) return 1;
  if (rs.help == 1 || argc <= 1) {
    help_screen(rs);
    return 0;
  }
  if (!line_taken || !settle_directory_destination(rs)) return 2;
  // A missing text file would drop the comment of every copy of the run.
  if (!text_file_opens(rs)) return 2;
  if (rs.json != 0) return run_records(rs);
  run_frame(rs);
  return rs.err_flag || rs.warn_flag ? 2 : 0;
}

}  // namespace

bool check_args(RunState& rs, int argc, const char* const* argv) {
  bool taken = true;
  std::vector<std::string_view> names;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (is_long_option(arg)) {
      if (!apply_long_option(rs, arg)) taken = false;
    } else if (arg == "-r") {
      rs.recursive = 1;
    } else if (!apply_switch(rs, arg)) {
      // An empty name after the source leaves its slot free for the next.
      if (!arg.empty() || names.empty()) names.push_back(arg);
    }
  }
  // Which command reads how many names is known only at the end: the last
  // command switch counts.
  const std::size_t limit = names_read_by(rs.commfunc);
  if (names.size() > limit) {
    if (rs.help == 0) refuse_extra_names(rs, names);
    taken = false;
    names.resize(limit);
  }
  for (std::string_view name : names) {
    if (!take_name(rs, name)) taken = false;
  }
  // The search strings of find and info are compared in capitals; the switch
  // may come after them, so this waits for the whole line.
  if (rs.commfunc == kFind || rs.commfunc == kInfo) to_capitals(rs.dest_file);
  return taken;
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
  if (rs.help_notes != 0) print_help_notes(rs);
}

int run_program(int argc, const char* const* argv, Console& con, Disk& disk,
                Allocate allocate) {
  if (line_holds(argc, argv, "--version")) {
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
