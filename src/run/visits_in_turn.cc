#include "run/visits_in_turn.h"

#include "run/run_state.h"
#include "run/visit_file.h"

void VisitsInTurn::visit(FileJob&& job) {
  if (last_look_ && last_look_->name == job.name()) {
    job.looked_at = std::move(last_look_);
  }
  last_look_.reset();
  const FileOutcome outcome = visit_file(rs_, job);
  rs_.disk.let_go_of_opened_ahead();
  rs_.add_outcome(outcome);
}

// The look is the open of the file the visit reads: the disk keeps it for
// the visit, which follows at once.
bool VisitsInTurn::written_by_run(const std::string& name) {
  FileIdentity identity;
  last_look_ = NameLook{name, std::nullopt};
  if (rs_.disk.identify_to_read(name, identity)) {
    last_look_->identity = identity;
  }
  const bool written =
      last_look_->identity && rs_.written.holds_identity(identity);
  if (written) rs_.disk.let_go_of_opened_ahead();
  return written;
}
