/*
 * Keeps two sources of one run from writing the same output file: the first to claim a name is
 * recorded with it, and a later one is refused with a message naming both.
 */
#include "gif/output_claim.h"

#include <string>
#include <string_view>

#include "gif/overwrite_guard.h"
#include "run/run_state.h"

bool claim_output_name(RunState& rs) {
  // Standard output and an empty name are no file to claim, so they pass without a record.
  if (rs.stdout_dest || rs.output_name().empty()) return true;
  const std::string_view name = rs.output_name().name();
  const std::string_view source = rs.source_file.name();
  const std::string* first = rs.written.source_of(rs.disk, name);
  if (!first) {
    rs.written.claim(rs.disk, name, source);
    return true;
  }
  warn_cannot_overwrite(rs);
  std::string what = "written from ";
  what.append(*first).append(" earlier in this run; ");
  what.append(source).append(" is not written over it");
  // On a line of its own: the warning leaves the cursor behind its text.
  rs.con.print_error("\n");
  rs.report_file_problem(name, what);
  rs.store_cursor();
  return false;
}
