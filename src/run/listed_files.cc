#include "run/listed_files.h"

#include <string>
#include <string_view>

#include "platform/name_split.h"
#include "run/escape_key.h"
#include "run/name_list.h"
#include "run/run_progress.h"
#include "run/run_state.h"
#include "run/visits.h"

namespace {

constexpr std::string_view kStandardInput = "-";
/// Width of the longest 8.3 name: display names line up to this.
constexpr int kShortNameWidth = 12;

/// A listed name that cannot be visited: why, for the error output.
std::string why_not_visited(Disk& disk, const std::string& name,
                            EntryKind kind) {
  if (kind == EntryKind::kDirectory) return "is a directory";
  if (kind == EntryKind::kOther) return "not a regular file";
  // The open tells the system's reason (no such file, no permission).
  const Handle handle = disk.open_read(name);
  if (handle == -1) return disk.last_error();
  disk.close(handle);
  return "not a regular file";
}

}  // namespace

bool take_listed_name(RunState& rs, const std::string& name, FileJob& job) {
  if (name.size() > kPathMax || final_component_length(name) > kNameMax) {
    rs.refuse_long_name(name);
    rs.some_file_warned = true;
    return false;
  }
  const EntryKind kind = rs.disk.entry_kind(name);
  if (kind != EntryKind::kRegular) {
    rs.report_file_problem(name, why_not_visited(rs.disk, name, kind));
    rs.some_file_warned = true;
    return false;
  }
  PathText shown;
  shown.assign(name);
  const SplitName parts = split_listed_path(shown.view());
  job.sdrive = parts.drive.view();
  job.sdir = parts.directory.view();
  job.sfile = parts.name.view();
  job.sext = parts.extension.view();
  job.ddir = rs.ddir.view();
  job.display_width = static_cast<std::int16_t>(
      job.sdrive.size() + job.sdir.size() + kShortNameWidth);
  shown.pad_to(static_cast<std::size_t>(job.display_width));
  job.shown_name = shown.view();
  job.name_size = shown.name().size();
  return true;
}

std::string list_display_name(const RunSettings& rs) {
  return rs.files_from == kStandardInput ? std::string("(stdin)")
                                         : rs.files_from;
}

bool takes_records(const RunSettings& settings) {
  return !settings.set_from.empty();
}

bool takes_sources_from_list(const RunSettings& settings) {
  return !settings.files_from.empty() || takes_records(settings);
}

namespace {

/// Why --set-from cannot work on this line, or null when it can.
const char* records_misuse(const RunSettings& settings, const RunNames& names) {
  if (settings.command != Command::kCreate)
    return "--set-from goes with /c only";
  if (!settings.files_from.empty()) {
    return "--set-from and --files-from both name the files; give one";
  }
  if (settings.list_null) return "-0 (--null) goes with --files-from";
  if (settings.recursive)
    return "--set-from names every file itself; -r walks a pattern";
  if (settings.comment_given || !names.text_file.empty() ||
      settings.strip != MetadataStrip::kNone) {
    return "--set-from takes each file's comments from its record; "
           "--comment, --strip or a text file as well is one too many";
  }
  return nullptr;
}

}  // namespace

const char* list_misuse(const RunSettings& settings, const RunNames& names) {
  if (takes_records(settings)) return records_misuse(settings, names);
  if (!takes_sources_from_list(settings)) {
    return settings.list_null ? "-0 (--null) goes with --files-from" : nullptr;
  }
  if (settings.recursive) {
    return "--files-from names every file itself; -r walks a pattern";
  }
  if (settings.files_from == kStandardInput &&
      names.text_file.view() == kStandardInput) {
    return "standard input (-) can feed the list of files or the text file, "
           "not both";
  }
  if (settings.stdout_dest && settings.command == Command::kCreate) {
    return "standard output (-) takes the copy of one GIF, not of a list";
  }
  return nullptr;
}

void visit_listed_files(RunState& rs, Visits& visits) {
  const Handle list = rs.files_from == kStandardInput
                          ? rs.disk.open_standard_input()
                          : rs.disk.open_read(rs.files_from);
  if (list == -1) {
    rs.report_file_problem(list_display_name(rs), rs.disk.last_error());
    rs.some_file_failed = true;
    return;
  }
  NameList names(rs.disk, list, rs.list_null ? '\0' : '\n');
  std::string name;
  while (names.next(name)) {
    // The list is read as it goes: the count so far is all there is.
    progress_files_found(rs.progress_line, 1, false);
    FileJob job;
    if (!take_listed_name(rs, name, job)) {
      progress_file_passed_over(rs.progress_line);
      continue;
    }
    visits.before_looking_at(name);
    job.index = ++rs.filecount;
    visits.visit(std::move(job));
    if (check_for_escape(rs)) break;
  }
  if (names.failed()) {
    rs.report_file_problem(list_display_name(rs), rs.disk.last_error());
    rs.some_file_failed = true;
  }
  rs.disk.close(list);
}
