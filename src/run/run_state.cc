#include "run/run_state.h"

#include <cstdlib>

RunState::~RunState() {
  std::free(bytebuf);
  std::free(comment);
  std::free(scomment);
}

void RunState::report_failed_open(const char* message) {
  con.eprintf("%s: %s\n", message, disk.last_error().c_str());
  err_flag = 1;
}
