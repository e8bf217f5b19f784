#include "commands/in_place.h"

#include <string>

#include "commands/file_work.h"

void name_destination_as_source(FileWork& rs) {
  const std::string name(rs.source_file.name());
  rs.dest_file.assign(name);
}

namespace {

/// A dry run's copy was never a file: there is nothing to abandon.
void drop_copy(FileWork& rs) {
  if (!rs.dry_run) rs.disk.abandon(rs.dhandle);
  rs.dhandle = -1;
}

}  // namespace

void keep_source_as_it_is(FileWork& rs, const std::string& what) {
  drop_copy(rs);
  rs.report_file_problem(rs.source_file.name(), what + "; kept as it is");
}

void keep_source_missing_trailing_bytes(FileWork& rs) {
  drop_copy(rs);
}

int close_copy_over_source(FileWork& rs, Handle copy) {
  return rs.disk.close_unless_same(copy);
}
