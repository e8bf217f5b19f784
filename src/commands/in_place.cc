#include "commands/in_place.h"

#include <string>

#include "run/run_state.h"

void name_destination_as_source(RunState& rs) {
  const std::string name(rs.source_file.name());
  rs.dest_file.assign(name);
}

namespace {

void drop_copy(RunState& rs) {
  rs.disk.abandon(rs.dhandle);
  rs.dhandle = -1;
}

}  // namespace

void keep_cut_source(RunState& rs) {
  drop_copy(rs);
  rs.report_file_problem(rs.source_file.name(),
                         "ends before its trailer; kept as it is");
}

void keep_source_missing_trailing_bytes(RunState& rs) {
  drop_copy(rs);
}

int close_copy_over_source(RunState& rs, Handle copy) {
  return rs.disk.close_unless_same(copy);
}
