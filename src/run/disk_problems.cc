#include "run/disk_problems.h"

#include "commands/file_visit.h"
#include "platform/disk.h"

bool report_disk_problems(FileVisit& rs) {
  bool reported = false;
  for (DiskProblem problem; rs.disk.take_problem(problem);) {
    rs.report_file_problem(problem.name, problem.what);
    if (problem.lost) {
      rs.some_file_failed = true;
    } else {
      rs.some_file_warned = true;
    }
    reported = true;
  }
  return reported;
}

bool finish_disk_writes(FileVisit& rs) {
  rs.disk.finish_writes();
  return report_disk_problems(rs);
}
