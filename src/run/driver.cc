#include "run/driver.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/program_exit.h"
#include "commands/create.h"
#include "comments/insertion.h"
#include "comments/unicode_capitals.h"
#include "console/console.h"
#include "console/quiet_console.h"
#include "console/routed_console.h"
#include "platform/disk.h"
#include "run/disk_problems.h"
#include "run/file_loop.h"
#include "run/help_text.h"
#include "run/line_refusals.h"
#include "run/listed_files.h"
#include "run/name_slots.h"
#include "run/option_table.h"
#include "run/run_state.h"

namespace {

constexpr const char kVersion[] = "PICNOTE V1.0";

/// Without -j, a run that writes no screen works on this many at most.
constexpr int kDefaultMostJobs = 8;

bool allocate_buffers(RunBuffers& buffers, Console& con, bool quiet,
                      Allocate allocate) {
  buffers.comment = static_cast<char*>(allocate(kCommentBufferSize));
  if (buffers.comment) buffers.comment[0] = '\0';
  if (buffers.comment) {
    buffers.folded_search_text =
        static_cast<char*>(allocate(kCommentBufferSize));
  }
  if (buffers.folded_search_text) buffers.folded_search_text[0] = '\0';
  if (buffers.folded_search_text) {
    buffers.transfer_buffer =
        static_cast<std::uint8_t*>(allocate(kByteBufferSize));
  }
  if (buffers.transfer_buffer) return true;
  static constexpr char kShortage[] =
      "Not enough memory to allocate buffer space.\n";
  // A quiet run says nothing on standard output; a shortage still has to be
  // told.
  if (quiet) {
    con.print_error(kShortage);
  } else {
    con.print(kShortage);
  }
  return false;
}
void run_create_frame(RunState& rs) {
  do_files(rs);
  finish_disk_writes(rs);
  if (!rs.some_file_failed) {
    rs.goto_remembered();
    rs.con.print(" \nDone.\n");
  }
}

void run_display_frame(RunState& rs) {
  rs.store_cursor();
  do_files(rs);
  finish_disk_writes(rs);
  if (!rs.some_file_failed) {
    rs.goto_remembered();
    rs.con.print("Done.\n");
  }
}

void run_search_frame(RunState& rs) {
  // In capitals beyond ASCII too, as the search compares letters.
  const std::string shown_search = unicode_capitals(rs.search_text.view());
  if (!rs.search_text.empty() && takes_sources_from_list(rs)) {
    rs.con.printf("Searching the files listed in %s for %s ",
                  list_display_name(rs).c_str(), shown_search.c_str());
  } else if (!rs.search_text.empty()) {
    rs.con.printf("Searching %s for %s ", rs.source_file.c_str(),
                  shown_search.c_str());
  }
  rs.store_cursor();
  do_files(rs);
  rs.goto_remembered();
  if (!rs.search_text.empty()) {
    rs.con.printf(" \n\nFound in %d of %d files.\n", rs.foundcount,
                  rs.filecount);
  }
}

void run_frame(RunState& rs) {
  switch (rs.command) {
    case Command::kCreate:
    case Command::kExtract:
      run_create_frame(rs);
      break;
    case Command::kDisplay:
      run_display_frame(rs);
      break;
    default:
      run_search_frame(rs);
      break;
  }
}

/// A search (find, info with a search string) ends as grep does: 0 when
/// some file was found, 1 when none was, 2 when any file drew an error;
/// with -q, as grep -q, a file found gives 0 after an error too.
bool is_search(const RunSettings& settings, const RunNames& names) {
  return settings.command == Command::kFind ||
         (settings.command == Command::kInfo && !names.search_text.empty());
}

/// The exit status of a run that went to its end.
int run_status(const RunState& rs) {
  // A quiet search is asked whether something is there: the errors are on
  // the error output, and the answer is yes.
  if (rs.quiet && is_search(rs, rs) && rs.foundcount > 0) return 0;
  if (rs.some_file_failed || rs.some_file_warned) return 2;
  if (is_search(rs, rs) && rs.foundcount == 0) return 1;
  return 0;
}

/// The processors this process may run on.
int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

/// Whether what the run shows is drawn for a screen: the display command's
/// pager, and the spinner, placed messages and Esc of a run that is neither
/// quiet nor writing records, on a terminal. Whatever else a run shows is
/// the same however many files it works on at once.
bool draws_screen(const RunSettings& settings, const WorkerSetup* workers) {
  if (settings.command == Command::kDisplay) return true;
  const bool terminal = workers == nullptr || workers->output_is_terminal;
  return terminal && !settings.quiet && !settings.json;
}

/// How many files the run works on at once: as -j says (0: one a core, at
/// most kMostJobs); without it, one a core up to kDefaultMostJobs where no
/// screen is drawn, else one. Whether the command may use more than one
/// at all is the workers' rule (ParallelVisits::suits).
void settle_jobs(RunSettings& settings, const WorkerSetup* workers) {
  if (settings.jobs_given) {
    if (settings.jobs == 0)
      settings.jobs = std::min(available_cores(), kMostJobs);
    return;
  }
  settings.jobs = draws_screen(settings, workers)
                      ? 1
                      : std::min(available_cores(), kDefaultMostJobs);
}

/// The run under --json: records, and nothing else, on standard output.
int run_records(RunState& rs) {
  if (rs.command != Command::kFind && rs.command != Command::kInfo) {
    rs.con.eprintf("picnote: --json works with /i and /f only\n");
    return 2;
  }
  do_files(rs);
  return run_status(rs);
}

int run(RunState& rs, const CommandLine& line, Allocate allocate) {
  // Records are read by scripts: no banner before them.
  if (!line.holds("--json")) {
    rs.con.print("\n\n");
    rs.con.print(kVersion);
    rs.con.print("\n");
  }
  const LineParts parts = line_parts_of(rs);
  const bool line_taken = check_args(parts, line);
  // For a search 1 means "not found"; a shortage is an error there.
  if (!allocate_buffers(rs, rs.con, rs.quiet, allocate)) {
    return is_search(rs, rs) ? 2 : 1;
  }
  if (rs.help || line.bare) {
    // The help is what a quiet run asking for it is for.
    help_screen(rs.results(), rs.help_notes);
    return 0;
  }
  rs.disk.set_write_settings({rs.sync, rs.preserve});
  settle_jobs(rs, rs.worker_setup);
  if (!line_taken || refuse_missing_destination(parts, line) ||
      !settle_directory_destination(parts) ||
      refuse_nameless_destination(parts)) {
    return 2;
  }
  if (!take_text_from_standard_input(rs.comment_insertion())) return 2;
  // A missing text file would drop the comment of every copy of the run.
  if (!text_file_opens(rs.comment_insertion())) return 2;
  if (!load_xmp_packet(rs)) return 2;
  if (rs.json) return run_records(rs);
  run_frame(rs);
  return run_status(rs);
}

/// A write that failed ends the run at once; its message is a screen text,
/// which a quiet run does not show, so it gets a line on the error output,
/// with the system's reason unless the disk ran out of room.
void report_quiet_write_failure(RunState& rs, const ProgramExit& exit) {
  if (exit.out_of_room()) {
    rs.report_file_problem(rs.output_name().name(),
                           "write failed; the disk is probably full");
  } else {
    rs.report_file_problem(
        rs.output_name().name(),
        std::string("write failed: ") + std::strerror(exit.error));
  }
}

}  // namespace

LineParts line_parts_of(RunState& rs) {
  return {rs, rs, rs.con, rs.disk, rs};
}

int run_program(int argc, const char* const* argv, Console& con, Disk& disk,
                Allocate allocate, WorkerSetup workers) {
  return run_program(read_command_line(argc, argv), con, disk, allocate,
                     std::move(workers));
}

int run_program(const CommandLine& line, Console& con, Disk& disk,
                Allocate allocate, WorkerSetup workers) {
  if (line.holds("--version")) {
    con.print(kVersion);
    con.print("\n");
    con.flush();
    return 0;
  }
  int status;
  {
    // A quiet run's messages go nowhere; its results go to con. Both pass
    // through one route, which the file loop can turn aside while it hands
    // files to workers.
    RoutedConsole routed(con);
    QuietConsole quiet_console(routed);
    const bool quiet = line.holds("--quiet");
    RunState rs(quiet ? static_cast<Console&>(quiet_console) : routed, disk);
    if (quiet) rs.result_console = &routed;
    workers.console = &routed;
    if (workers.make_disk) rs.worker_setup = &workers;
    try {
      status = run(rs, line, allocate);
    } catch (const ProgramExit& exit) {
      status = exit.status;
      if (quiet && status == 1) report_quiet_write_failure(rs, exit);
    }
    // Files the run wrote before it ended are put in place all the same.
    if (finish_disk_writes(rs) && status == 0) status = 2;
  }
  con.flush();
  return status;
}
