#include "run/run_state.h"

#include <cstdlib>

#include "base/program_exit.h"

RunState::~RunState() {
  std::free(transfer_buffer);
  std::free(comment);
  std::free(folded_search_text);
}

void RunState::add_outcome(const FileOutcome& outcome) {
  some_file_failed |= outcome.failed;
  some_file_warned |= outcome.warned;
  foundcount += outcome.found;
  if (outcome.pager_stop == PagerStop::kAllFiles)
    pager_stop = outcome.pager_stop;
  if (!outcome.ended) return;
  if (output_name().name() != outcome.ended->output_name) {
    output_name().assign(outcome.ended->output_name);
  }
  throw outcome.ended->exit;
}
