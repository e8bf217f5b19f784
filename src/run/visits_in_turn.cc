#include "run/visits_in_turn.h"

#include "run/run_state.h"
#include "run/visit_file.h"

void VisitsInTurn::visit(FileJob&& job) {
  if (last_look_ && last_look_->name == job.name()) {
    job.looked_at = std::move(last_look_);
  }
  last_look_.reset();
  rs_.add_outcome(visit_file(rs_, job));
}

bool VisitsInTurn::written_by_run(const std::string& name) {
  FileIdentity identity;
  last_look_ = NameLook{name, std::nullopt};
  if (rs_.disk.identify(name, identity)) last_look_->identity = identity;
  return last_look_->identity && rs_.written.holds_identity(identity);
}
