#include "run/disk_problems.h"

#include "commands/file_work.h"
#include "platform/disk.h"

bool report_disk_problems(FileWork& rs) {
  bool reported = false;
  for (DiskProblem problem; rs.disk.take_problem(problem);) {
    rs.report_file_problem(problem.name, problem.reason());
    if (problem.lost()) {
      rs.mark_failed();
    } else {
      rs.mark_warned();
    }
    reported = true;
  }
  return reported;
}

bool finish_disk_writes(FileWork& rs) {
  rs.disk.finish_writes();
  return report_disk_problems(rs);
}
