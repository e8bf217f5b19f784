#include "run/visit_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/program_exit.h"
#include "console/screen_console.h"
#include "platform/name_split.h"
#include "run/driver.h"
#include "support/faulty_disk.h"
#include "support/gif_bytes.h"
#include "support/scan_run.h"
#include "support/temp_dir.h"

namespace {

/// The job of the file at path, as the loop makes one for a name typed
/// exactly, its copy going to the typed destination's directory.
FileJob job_of(const std::string& path, const FileWork& rs) {
  FileJob job;
  const SplitName parts = split_name(path);
  job.sdrive = parts.drive.view();
  job.sdir = parts.directory.view();
  job.sfile = parts.name.view();
  job.sext = parts.extension.view();
  job.ddir = rs.ddir.view();
  job.shown_name = path;
  job.name_size = path.size();
  job.display_width = 12;
  return job;
}

/// Fills rs from a command line, as the driver does before the loop.
void read_line(RunState& rs, std::vector<const char*> argv) {
  argv.insert(argv.begin(), "picnote");
  ASSERT_TRUE(check_args(line_parts_of(rs), static_cast<int>(argv.size()),
                         argv.data()));
}

TEST(VisitFile, EachOutcomeIsItsOwnFilesAlone) {
  TempDir dir;
  dir.write("a.gif", GifBytes::header().image().trailer().str());
  ScreenConsole screen;
  FaultyDisk disk;
  BufferedRunState rs(screen, disk);
  read_line(rs, {"/i", dir.at("*.gif").c_str()});
  // A file that is not there fails; the next file, visited in the same
  // record, starts with no mark of it.
  const FileOutcome missing = visit_file(rs, job_of(dir.at("gone.gif"), rs));
  const FileOutcome found = visit_file(rs, job_of(dir.at("a.gif"), rs));
  EXPECT_TRUE(missing.failed);
  EXPECT_FALSE(missing.ended);
  EXPECT_FALSE(found.failed);
  EXPECT_FALSE(found.warned);
  EXPECT_FALSE(found.ended);
  // The record now names the file of the last job.
  EXPECT_EQ(rs.source_file.name(), dir.at("a.gif"));
  EXPECT_EQ(rs.sfile.view(), "a");
}

TEST(VisitFile, AWriteThatRunsOutOfRoomEndsTheRunThroughTheOutcome) {
  TempDir dir;
  dir.write("a.gif", GifBytes::header().image().trailer().str());
  ScreenConsole screen;
  FaultyDisk disk;
  disk.fail_writes_after(8);
  BufferedRunState rs(screen, disk);
  const std::string copy = dir.at("copy.gif");
  read_line(rs, {"/c", dir.at("a.gif").c_str(), copy.c_str()});
  // The visit catches the end of the run and says so, with the file it was
  // writing, which a quiet run's line names.
  const FileOutcome outcome = visit_file(rs, job_of(dir.at("a.gif"), rs));
  ASSERT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.ended->exit.status, 1);
  EXPECT_TRUE(outcome.ended->exit.out_of_room());
  EXPECT_EQ(outcome.ended->output_name, copy);
  // Adding it to the run ends the run by the same exception, the output
  // name the one the visit was writing.
  rs.dest_file.assign("elsewhere.gif");
  try {
    rs.add_outcome(outcome);
    ADD_FAILURE() << "the run went on after a visit that ended it";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 1);
  }
  EXPECT_EQ(rs.output_name().name(), copy);
}

TEST(VisitFile, AFileSwappedInAfterTheLoopsLookIsJudgedOnItsOpen) {
  TempDir dir;
  const std::string gif = GifBytes::header().image().trailer().str();
  dir.write("a.gif", gif);
  dir.write("b.gif", gif);
  ScreenConsole screen;
  FaultyDisk disk;
  BufferedRunState rs(screen, disk);
  read_line(rs, {"/c", "--in-place", dir.at("*.gif").c_str(), "--comment",
                 "a new caption"});
  const FileOutcome first = visit_file(rs, job_of(dir.at("a.gif"), rs));
  ASSERT_FALSE(first.failed);
  const std::string copy_of_a = dir.read("a.gif");
  ASSERT_NE(copy_of_a, gif);
  // The loop looks at b.gif; then the run's copy of a.gif is put under
  // that name before the visit opens it.
  FileJob job = job_of(dir.at("b.gif"), rs);
  FileIdentity looked;
  ASSERT_TRUE(disk.identify(dir.at("b.gif"), looked));
  job.looked_at = NameLook{dir.at("b.gif"), looked};
  ASSERT_EQ(std::rename(dir.at("a.gif").c_str(), dir.at("b.gif").c_str()), 0);
  // The file opened is judged, not the look: the run's own copy is not
  // read as a source, and stays as it was written.
  const FileOutcome second = visit_file(rs, job);
  EXPECT_TRUE(second.failed || second.warned);
  EXPECT_EQ(dir.read("b.gif"), copy_of_a);
}

}  // namespace
