#include "run/file_loop.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/packed_names.h"
#include "commands/file_job.h"
#include "platform/name_split.h"
#include "platform/parent_directories.h"
#include "run/directory_read_ahead.h"
#include "run/escape_key.h"
#include "run/listed_files.h"
#include "run/parallel_visits.h"
#include "run/run_progress.h"
#include "run/run_state.h"
#include "run/set_from_records.h"
#include "run/visits.h"
#include "run/visits_in_turn.h"

namespace {

/// Width of the longest 8.3 name: display names line up to this.
constexpr int kShortNameWidth = 12;

/// The path of the job's found file.
std::string found_path(const FileJob& job) {
  std::string name(job.sdrive);
  name.append(job.sdir).append(job.found_name);
  return name;
}

/// A match that is a file this run has written (a copy that a pattern
/// matches again) is never a source: it is passed over without a visit.
bool is_own_output(FileWork& rs, Visits& visits, const FileJob& job) {
  // Nothing written, and no worker that may be writing: nothing to look at.
  if (rs.written.empty() && !visits.watches_names()) return false;
  const std::string name = found_path(job);
  visits.before_looking_at(name);
  if (rs.written.empty()) return false;
  if (!visits.written_by_run(name)) return false;
  rs.list_file_problem(name, "written by this run; not read as a source");
  return true;
}

/// Gives the job the name it is shown by, padded to its display width.
void show_as(FileJob& job, const PathText& shown) {
  job.shown_name = shown.view();
  job.name_size = shown.name().size();
}

/// A job for a file of the directory sdir of drive sdrive, whose copies go
/// to the destination's directory ddir.
FileJob job_in(std::string_view sdrive, std::string_view sdir,
               std::string_view ddir) {
  FileJob job;
  job.sdrive = sdrive;
  job.sdir = sdir;
  job.ddir = ddir;
  return job;
}

/// Gives the job of a found file its display name; false when the joined
/// path does not fit.
bool make_display_name(FileWork& rs, FileJob& job) {
  PathText shown;
  shown.assign(job.sdrive);
  shown.append(job.sdir);
  job.display_width = static_cast<std::int16_t>(shown.size() + kShortNameWidth);
  if (!shown.append(job.found_name)) {
    rs.refuse_long_name(std::string(shown.view()) + job.found_name);
    rs.mark_failed();
    return false;
  }
  // The drive and directory stay the pattern's: the found name is one
  // entry, whatever bytes it holds.
  const SplitName found = split_entry_name(job.found_name);
  job.sfile = found.name.view();
  job.sext = found.extension.view();
  shown.pad_to(static_cast<std::size_t>(job.display_width));
  show_as(job, shown);
  return true;
}

/// The source name as typed: source_file without the ".GIF" that the
/// parser appends to a name typed without an extension.
std::string_view typed_source(const FileWork& rs) {
  std::string_view name = rs.source_file.view();
  if (!rs.source_has_extension && name.ends_with(kDefaultExtension)) {
    name.remove_suffix(kDefaultExtension.size());
  }
  return name;
}

/// Why the file loop found no file for the name typed: what it is instead
/// when it (or the name with ".GIF" appended) is there, else the system's
/// reason.
std::string missing_reason(const FileWork& rs, std::string_view typed) {
  for (const std::string_view name : {typed, rs.source_file.view()}) {
    const EntryKind kind = rs.disk.entry_kind(name);
    if (kind == EntryKind::kDirectory) return "Is a directory";
    if (kind == EntryKind::kOther) return "Not a regular file";
  }
  FileIdentity identity;
  if (!rs.disk.identify(typed, identity)) return rs.disk.last_error();
  return "No such file or directory";
}

/// A name that is a file exactly as typed means that file alone, whatever
/// wildcards, case or backslashes it holds.
bool names_one_file(const FileWork& rs) {
  const std::string_view typed = typed_source(rs);
  return !typed.empty() && rs.disk.entry_kind(typed) == EntryKind::kRegular;
}

/// The job of the file named exactly.
FileJob exact_job(const FileWork& rs) {
  FileJob job = job_in(rs.sdrive.view(), rs.sdir.view(), rs.ddir.view());
  job.display_width = static_cast<std::int16_t>(
      rs.sdrive.size() + rs.sdir.size() + kShortNameWidth);
  PathText shown;
  shown.assign(typed_source(rs));
  const SplitName parts = split_name(shown.view());
  job.sdrive = parts.drive.view();
  job.sdir = parts.directory.view();
  job.sfile = parts.name.view();
  job.sext = parts.extension.view();
  shown.pad_to(static_cast<std::size_t>(job.display_width));
  show_as(job, shown);
  return job;
}

/// A name without wildcards that matches more than one file without regard
/// to case is reported with the files it matches, and nothing is done.
bool is_ambiguous(FileWork& rs) {
  if (rs.source_has_wildcards) return false;
  std::vector<std::string> matches;
  const std::string dir =
      std::string(rs.sdrive.view()) + std::string(rs.sdir.view());
  for (const std::string& name :
       rs.disk.matching_files(rs.source_file.view(), Links::kFollowed)) {
    matches.push_back(dir + name);
  }
  if (matches.size() < 2) return false;
  std::string listed;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (i > 0) listed += i + 1 == matches.size() ? " and " : ", ";
    listed.append("\"").append(matches[i]).append("\"");
  }
  rs.con.eprintf(
      "picnote: \"%s\" is ambiguous: without regard to case it matches %s; "
      "type the name exactly as the file has it\n",
      rs.source_file.c_str(), listed.c_str());
  // The closing message of find and info goes below the list, not over it.
  if (!rs.json) rs.store_cursor();
  rs.mark_failed();
  return true;
}

}  // namespace

namespace {

/// Said when the search found nothing; records keep standard output for
/// themselves, and a quiet run leaves the words out. A source named without
/// a wildcard was meant to be a file: that it is not there is a failure of
/// the run, quiet or not, named on the error output with the system's
/// reason, as ls and cp name it.
void say_no_files(FileWork& rs) {
  if (rs.json && !rs.quiet) {
    rs.con.print_error("No files found.\n");
  } else {
    rs.con.print("No files found.\n");
  }
  const std::string_view typed = typed_source(rs);
  if (rs.source_has_wildcards || typed.empty()) return;
  rs.report_file_problem(typed, missing_reason(rs, typed));
  rs.mark_warned();
}

/// The one file that the source names exactly, visited as the only match
/// of a search would be.
void visit_named_file(RunState& rs, Visits& visits) {
  FileJob job = exact_job(rs);
  job.index = ++rs.filecount;
  visits.visit(std::move(job));
  check_for_escape(rs);
}

/// How the matches of the run's pattern take symbolic links: a name typed
/// without wildcards (matched without regard to case) is followed through a
/// link as a name typed exactly is; a wildcard's matches and a walk's are
/// followed only under -L.
Links links_of_matches(const RunSettings& rs) {
  if (rs.follow_links) return Links::kFollowed;
  return rs.source_has_wildcards || rs.recursive ? Links::kLeftOut
                                                 : Links::kFollowed;
}

/// The files and directories a run that follows links has reached, so that
/// each is visited once however many links lead to it, and a link back up
/// the tree ends no walk in a loop. Nothing is kept where links are left
/// out: a file or directory is then reached by one name only.
class ReachedOnce {
 public:
  explicit ReachedOnce(bool following) : following_(following) {}
  /// Whether links are followed, so that a file can be reached twice.
  bool following() const { return following_; }
  /// False when the file or directory of name was reached before; in
  /// place also when it is a file the run has written, which is one reached
  /// before under a new identity.
  bool first_time(const FileWork& rs, std::string_view name) {
    if (!following_) return true;
    FileIdentity identity;
    // One that cannot be looked at is left to the visit, which says why.
    if (!rs.disk.identify(name, identity)) return true;
    if (rs.in_place && rs.written.holds_identity(identity)) return false;
    return reached_.insert(identity).second;
  }

 private:
  bool following_;
  std::set<FileIdentity> reached_;
};

/// Whether the job's found file is reached for the first time. Under -L in
/// place, a file reached again through a link may be one a worker has put
/// in place since its first reach, under a new identity: the visits out are
/// waited for first (as the look at a name a worker is writing waits), so
/// that the run's written files hold it and it is passed over in silence,
/// as on one thread.
bool first_reach_of_found(const FileWork& rs, Visits& visits,
                          const FileJob& job, ReachedOnce& reached) {
  // Without -L every file is reached once: its name is not even made.
  if (!reached.following()) return true;
  const std::string name = found_path(job);
  if (rs.in_place) visits.before_looking_at(name);
  return reached.first_time(rs, name);
}

/// A walk down the tree below the source pattern's directory: the parts of
/// the names it keeps while every directory takes its turn.
struct TreeWalk {
  std::string drive;       ///< The pattern's drive part, as typed.
  std::string top;         ///< The pattern's directory, as typed.
  std::string final_part;  ///< Matched in every directory of the tree.
  std::string dest_top;    ///< The destination's directory, as typed.
  std::string dest_drive;  ///< The destination's drive part, as typed.
  /// The directory the walk is in, and the destination's directory for it.
  std::string dir;
  std::string dest_dir;
  /// Copies and text files go to the same relative path below dest_top.
  bool dest_follows = false;
  /// Lists directories ahead of the walk; null when the walk lists each
  /// as it comes to it.
  DirectoryReadAhead* ahead = nullptr;
  /// How the listings take symbolic links.
  Links links = Links::kLeftOut;
  /// The files and directories reached, under -L.
  ReachedOnce files{false};
  ReachedOnce directories{false};
  /// The directory's names is a directory's key with the read-ahead: the
  /// pattern's drive and directory with path below it.
  std::string directory_of(const std::string& path) const {
    return drive + top + path;
  }
};

/// What the read-ahead listed of the directory the walk is in: its
/// directories, taken with its files.
using AheadListing = std::optional<DirectoryReadAhead::Listing>;

/// The directories still to visit in one directory of the tree: one
/// directory's listing per level, whatever the number of files.
struct TreeLevel {
  std::vector<std::string> names;
  std::size_t next = 0;
  std::size_t path_size = 0;  ///< Length of the relative path of the level.
};

TreeWalk start_walk(const FileWork& rs) {
  TreeWalk walk;
  walk.drive = rs.sdrive.view();
  walk.top = rs.sdir.view();
  const SplitName parts = split_name(rs.source_file.view());
  walk.final_part =
      std::string(parts.name.view()) + std::string(parts.extension.view());
  walk.dest_top = rs.ddir.view();
  walk.dest_drive = rs.ddrive.view();
  walk.dest_dir = walk.dest_top;
  walk.links = links_of_matches(rs);
  walk.files = ReachedOnce(rs.follow_links);
  walk.directories = ReachedOnce(rs.follow_links);
  // A fixed destination name stays one file; a "*" name, or the extract
  // command's named directory, follows the sources down.
  walk.dest_follows =
      (rs.command == Command::kCreate && rs.dfile.view() == "*") ||
      (rs.command == Command::kExtract && !rs.ddir.empty());
  return walk;
}

/// The directory of path below the top, as messages name it: "." for the
/// current one.
std::string shown_directory(const TreeWalk& walk, const std::string& path) {
  const std::string name = walk.drive + walk.top + path;
  return name.empty() ? std::string(".") : name;
}

/// Points the source's (and a following destination's) directory at the
/// directory path below the top; false (after a message) when the name
/// does not fit.
bool enter_directory(FileWork& rs, TreeWalk& walk, const std::string& path) {
  // The fields a name's parts are held in, whose room the names must fit.
  PathText dir;
  PathText dest_dir;
  if (dir.assign(walk.top + path) &&
      (!walk.dest_follows || dest_dir.assign(walk.dest_top + path))) {
    walk.dir = dir.view();
    if (walk.dest_follows) walk.dest_dir = dest_dir.view();
    return true;
  }
  rs.refuse_long_name(shown_directory(walk, path));
  rs.mark_warned();
  return false;
}

/// Makes the destination's directories for the files of this directory;
/// false (after a message) when one cannot be made.
bool make_destination_directory(FileWork& rs, const TreeWalk& walk) {
  if (!walk.dest_follows) return true;
  const std::string directory = walk.dest_drive + walk.dest_dir;
  if (make_parent_directories(rs.disk, directory)) return true;
  rs.report_file_problem(directory,
                         "cannot make directory: " + rs.disk.last_error());
  rs.mark_failed();
  return false;
}

/// Visits the matching files of one directory of the tree, in name order;
/// false when Esc ended the run.
bool visit_directory_files(RunState& rs, Visits& visits, TreeWalk& walk,
                           AheadListing& listed) {
  std::string pattern = walk.drive;
  pattern.append(walk.dir).append(walk.final_part);
  bool first = true;
  PackedNames names;
  if (walk.ahead != nullptr) {
    const std::string directory = walk.drive + walk.dir;
    listed = walk.ahead->take(rs.disk, directory, pattern);
    names = PackedNames(std::move(listed->files));
  } else {
    names = PackedNames(rs.disk.matching_files(pattern, walk.links));
  }
  // The search lists the directory's matches at once: counted ahead.
  if (!names.empty())
    progress_files_found(rs.progress_line, names.size(), false);
  for (const std::string_view name : names) {
    FileJob job = job_in(walk.drive, walk.dir, walk.dest_dir);
    job.found_name = name;
    if (!first_reach_of_found(rs, visits, job, walk.files) ||
        is_own_output(rs, visits, job)) {
      progress_file_passed_over(rs.progress_line);
      continue;
    }
    // Made at the first match, so that a folder without one gets none; when
    // it cannot be made, no file of this folder can be written.
    if (first && !make_destination_directory(rs, walk)) return true;
    first = false;
    job.index = ++rs.filecount;
    if (make_display_name(rs, job)) visits.visit(std::move(job));
    if (check_for_escape(rs)) return false;
  }
  return true;
}

/// Asks the read-ahead for the listings of the first directories of a new
/// level, wanted before any asked for already (the walk goes depth first).
void expect_level(const TreeWalk& walk, const std::string& path,
                  const TreeLevel& level) {
  if (walk.ahead == nullptr) return;
  const std::size_t ahead =
      std::min(level.names.size(), DirectoryReadAhead::kMostAhead);
  for (std::size_t i = ahead; i-- > 0;) {
    const std::string directory =
        walk.directory_of(path + level.names[i] + "/");
    walk.ahead->expect(directory, directory + walk.final_part, true);
  }
}

/// As the walk goes on to the next directory of a level, asks for the ones
/// after it that are not asked for yet, wanted after those that are.
void expect_next_of_level(const TreeWalk& walk, const std::string& path,
                          const TreeLevel& level) {
  if (walk.ahead == nullptr) return;
  const std::size_t end =
      std::min(level.names.size(), level.next + DirectoryReadAhead::kMostAhead);
  for (std::size_t i = level.next; i < end; ++i) {
    const std::string directory =
        walk.directory_of(path + level.names[i] + "/");
    walk.ahead->expect(directory, directory + walk.final_part, false);
  }
}

/// The directories directly below path, for the next level; an unreadable
/// directory is reported and passed over.
TreeLevel list_level(FileWork& rs, const TreeWalk& walk,
                     const std::string& path, AheadListing& listed) {
  TreeLevel level;
  level.path_size = path.size();
  const std::string directory = walk.directory_of(path);
  int status = 0;
  std::string error;
  if (listed) {
    level.names = std::move(listed->directories);
    status = listed->directories_status;
    error = std::move(listed->directories_error);
    listed.reset();
  } else {
    status = rs.disk.subdirectories(directory, level.names, walk.links);
    if (status != 0) error = rs.disk.last_error();
  }
  if (status != 0) {
    rs.report_file_problem(shown_directory(walk, path),
                           "cannot read directory: " + error);
    rs.mark_warned();
  }
  expect_level(walk, path, level);
  return level;
}

/// A directory that the run writes into is never walked, however it is
/// named: the destination's directory (made by the run, or there before) and
/// every directory a file of the run went into. The run then never reads
/// its own copies, which would copy them again below themselves.
bool is_output_directory(FileWork& rs, const TreeWalk& walk,
                         const std::string& path) {
  const std::string directory = walk.drive + walk.top + path;
  if (rs.written.holds_directory(rs.disk, directory)) return true;
  const bool writes =
      (rs.command == Command::kCreate || rs.command == Command::kExtract) &&
      !rs.stdout_dest && !rs.in_place;
  if (!writes || walk.dest_top.empty()) return false;
  const std::string dest = walk.dest_drive + walk.dest_top;
  return rs.disk.same_file(directory, dest);
}

/// Every directory from the pattern's down, depth first: in each its
/// matching files in name order, then its directories in name order.
void walk_tree(RunState& rs, Visits& visits) {
  TreeWalk walk = start_walk(rs);
  // With workers the walk's listings are made ahead of it, so that the
  // loop's thread hands over files without waiting for the disk.
  std::optional<DirectoryReadAhead> ahead;
  if (const DiskMaker* make_disk = visits.lists_ahead_with()) {
    ahead.emplace(*make_disk, walk.links);
    walk.ahead = &*ahead;
  }
  AheadListing listed;
  std::string path;
  std::vector<TreeLevel> levels;
  walk.directories.first_time(rs, shown_directory(walk, path));
  bool go_on = enter_directory(rs, walk, path) &&
               visit_directory_files(rs, visits, walk, listed);
  if (go_on) levels.push_back(list_level(rs, walk, path, listed));
  while (go_on && !levels.empty()) {
    TreeLevel& level = levels.back();
    if (level.next == level.names.size()) {
      levels.pop_back();
      continue;
    }
    path.resize(level.path_size);
    const std::string& name = level.names[level.next++];
    // The directories after it in the level are listed while it is walked.
    expect_next_of_level(walk, path, level);
    path.append(name).append("/");
    if (is_output_directory(rs, walk, path)) continue;
    // Under -L a link back up the tree, or a second link to a directory,
    // leads to a directory walked already.
    if (!walk.directories.first_time(rs, shown_directory(walk, path))) {
      continue;
    }
    if (!enter_directory(rs, walk, path)) continue;
    go_on = visit_directory_files(rs, visits, walk, listed);
    if (go_on) levels.push_back(list_level(rs, walk, path, listed));
  }
  if (rs.filecount == 0) say_no_files(rs);
}

/// Standard input is one file, whatever its name would match.
void visit_standard_input(RunState& rs, Visits& visits) {
  FileJob job = job_in(rs.sdrive.view(), rs.sdir.view(), rs.ddir.view());
  job.sfile = rs.sfile.view();
  job.sext = rs.sext.view();
  job.index = ++rs.filecount;
  job.display_width = kShortNameWidth;
  PathText shown = rs.source_file;
  shown.pad_to(static_cast<std::size_t>(job.display_width));
  show_as(job, shown);
  visits.visit(std::move(job));
}

/// Whether the line may name more than one file: a wildcard, a walk down a
/// tree, a list or records of files. One name names one file, which no
/// worker visits faster, and workers would only add their memory.
bool may_name_many_files(const RunState& rs) {
  return rs.source_has_wildcards || rs.recursive || takes_records(rs) ||
         takes_sources_from_list(rs);
}

/// Whether the run's files go to workers: more than one job and perhaps
/// more than one file, a program that gives them disks, and a command whose
/// files can be visited side by side.
bool visits_on_workers(const RunState& rs) {
  return rs.jobs > 1 && may_name_many_files(rs) &&
         rs.worker_setup != nullptr && rs.worker_setup->console != nullptr &&
         ParallelVisits::suits(rs);
}

/// The visits for rs's run: on workers when it may have them, else in turn.
std::unique_ptr<Visits> make_visits(RunState& rs) {
  if (!visits_on_workers(rs)) return std::make_unique<VisitsInTurn>(rs);
  return std::make_unique<ParallelVisits>(rs, *rs.worker_setup->console,
                                          rs.jobs, rs.worker_setup->make_disk);
}

/// Every source of the run, by the way the line names them.
void walk_sources(RunState& rs, Visits& visits) {
  if (takes_records(rs)) {
    visit_set_records(rs, visits);
    return;
  }
  if (takes_sources_from_list(rs)) {
    visit_listed_files(rs, visits);
    return;
  }
  if (rs.stdin_source) {
    visit_standard_input(rs, visits);
    return;
  }
  if (rs.recursive) {
    walk_tree(rs, visits);
    return;
  }
  if (names_one_file(rs)) {
    visit_named_file(rs, visits);
    return;
  }
  if (is_ambiguous(rs)) return;
  // Ends with the last match, or when Esc is pressed. The names are kept
  // packed while their files are worked on: a folder may hold millions.
  const PackedNames names(
      rs.disk.matching_files(rs.source_file.view(), links_of_matches(rs)));
  if (names.empty()) say_no_files(rs);
  if (!names.empty())
    progress_files_found(rs.progress_line, names.size(), true);
  ReachedOnce reached(rs.follow_links);
  const FileJob in_directory =
      job_in(rs.sdrive.view(), rs.sdir.view(), rs.ddir.view());
  for (const std::string_view name : names) {
    FileJob job = in_directory;
    job.found_name = name;
    if (!first_reach_of_found(rs, visits, job, reached) ||
        is_own_output(rs, visits, job)) {
      progress_file_passed_over(rs.progress_line);
      continue;
    }
    job.index = ++rs.filecount;
    if (make_display_name(rs, job)) visits.visit(std::move(job));
    if (check_for_escape(rs)) break;
  }
}

}  // namespace

void do_files(RunState& rs) {
  FileLoopProgress progress(rs);
  const std::unique_ptr<Visits> visits = make_visits(rs);
  walk_sources(rs, *visits);
  visits->finish();
}
