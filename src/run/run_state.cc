/*
 * The run's end frees its three buffers; null ones are skipped.
 */
#include "run/run_state.h"

#include <cstdlib>

RunState::~RunState() {
  std::free(transfer_buffer);
  std::free(comment);
  std::free(folded_search_text);
}
