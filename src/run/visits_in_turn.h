#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/file_job.h"
#include "run/visits.h"

struct RunState;

/// The visits on the loop's thread, one file at a time, each in the run's
/// own record, its outcome added to the run's as soon as it is done.
class VisitsInTurn : public Visits {
 public:
  explicit VisitsInTurn(RunState& rs) : rs_(rs) {}

  void visit(FileJob&& job) override;
  /// Nothing is written but by the visit in hand, which is over.
  bool watches_names() const override { return false; }
  void before_looking_at(std::string_view /*name*/) override {}
  bool written_by_run(const std::string& name) override;
  const DiskMaker* lists_ahead_with() const override { return nullptr; }
  void finish() override {}

 private:
  RunState& rs_;
  /// The look written_by_run took last, handed to the visit of the same
  /// name that follows it at once.
  std::optional<NameLook> last_look_;
};
