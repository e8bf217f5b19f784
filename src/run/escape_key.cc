#include "run/escape_key.h"

#include "commands/file_work.h"

namespace {

constexpr int kEscape = 27;

}  // namespace

bool check_for_escape(FileWork& rs) {
  // The pager's `q` ends the display of every file, as the last file does.
  if (rs.pager_stop == PagerStop::kAllFiles) return true;
  if (rs.json) return false;
  if (!rs.con.key_waiting()) return false;
  if ((rs.con.take_key() & 0xFF) != kEscape) return false;
  rs.goto_remembered();
  rs.con.print(" \nInterrupted by user.\n");
  return true;
}
