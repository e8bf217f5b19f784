#include "run/visit_file.h"

#include <cstdint>
#include <string>

#include "base/program_exit.h"
#include "commands/create.h"
#include "commands/display.h"
#include "commands/dry_run_report.h"
#include "commands/extract.h"
#include "commands/file_work.h"
#include "commands/find.h"
#include "commands/info.h"
#include "commands/json_record.h"
#include "run/disk_problems.h"
#include "run/quiet_results.h"
#include "run/run_progress.h"
#include "run/set_from_records.h"

namespace {

/// A dry run gives every file its line: one that already holds its record
/// would be left as it is.
void tell_unchanged_in_dry_run(FileWork& rs) {
  DryRunOutcome outcome;
  outcome.name = rs.source_file.name();
  outcome.unchanged = true;
  rs.goto_remembered();
  rs.results().print(dry_run_line(outcome).c_str());
  rs.store_cursor();
}

/// The command's routine (or the record of --json) for the file that the
/// record's source name and parts name now.
void visit_named_in_record(FileWork& rs) {
  FileProgress progress(rs.progress_line, rs.source_file.view());
  rs.reset_current_file();
  if (rs.json) {
    report_record(rs);
    return;
  }
  if (rs.quiet && visit_for_quiet_result(rs)) return;
  if (takes_records(rs) && holds_its_record(rs)) {
    if (rs.dry_run) tell_unchanged_in_dry_run(rs);
    return;
  }
  switch (rs.command) {
    case Command::kCreate:
      write_newgif(rs);
      break;
    case Command::kExtract:
      extract_comments(rs);
      break;
    case Command::kDisplay:
      display_comments(rs);
      break;
    case Command::kFind:
      find_comments(rs);
      break;
    case Command::kInfo:
      display_info(rs);
      break;
  }
  rs.written.settle(rs.disk);
  report_disk_problems(rs);
}

}  // namespace

FileOutcome visit_file(FileWork& rs, const FileJob& job) {
  rs.file_failed = rs.file_warned = false;
  rs.file_found = 0;
  rs.take_job(job);
  FileOutcome outcome;
  try {
    visit_named_in_record(rs);
  } catch (const ProgramExit& exit) {
    outcome.ended = RunEnd{exit, std::string(rs.output_name().name())};
  }
  rs.let_go_of_job();
  outcome.failed = rs.file_failed;
  outcome.warned = rs.file_warned;
  outcome.found = rs.file_found;
  outcome.pager_stop = rs.pager_stop;
  return outcome;
}
