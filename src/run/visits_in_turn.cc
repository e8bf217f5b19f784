#include "run/visits_in_turn.h"

#include "run/run_state.h"
#include "run/visit_file.h"

void VisitsInTurn::visit(FileJob&& job) {
  rs_.add_outcome(visit_file(rs_, job));
}

bool VisitsInTurn::written_by_run(const std::string& name) {
  return rs_.written.holds_file(rs_.disk, name);
}
