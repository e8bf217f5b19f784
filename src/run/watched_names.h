#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"

/// What the workers of an in-place run are writing, by identity: the files
/// of the batches out and the files waiting to take their place, so that
/// the loop, before it takes a name as a source, can wait for a visit out
/// of the same file under another name (a link); and the name the loop
/// looked at last with the identity it found, so that it need not look
/// again. The identities out are kept under the run's lock; the name looked
/// at is the loop's thread's alone.
class WatchedNames {
 public:
  /// Takes the identity of the file of name (none when there is no such
  /// file) as the one looked at.
  void look_at(Disk& disk, std::string_view name);
  /// Looks again at the name looked at last: a visit may have put another
  /// file there meanwhile.
  void look_again(Disk& disk);
  /// Whether the file looked at is one a batch out visits or writes.
  bool looked_at_is_out() const {
    return looked_at_identity_ && identities_out_.count(*looked_at_identity_);
  }
  /// The identity looked at when name is the name looked at last (and null
  /// otherwise); an empty one when there was no file of that name.
  const std::optional<FileIdentity>* identity_of(std::string_view name) const {
    return name == looked_at_name_ ? &looked_at_identity_ : nullptr;
  }
  const std::optional<FileIdentity>& looked_at_identity() const {
    return looked_at_identity_;
  }
  bool saw_last(std::string_view name) const { return name == looked_at_name_; }
  /// Counts the file looked at as out with the batch whose identities are
  /// batch_identities, and forgets the name.
  void send_out_looked_at(std::vector<FileIdentity>& batch_identities);
  /// Counts a file written by a batch, and waiting, as out with it.
  void send_out(const FileIdentity& identity,
                std::vector<FileIdentity>& batch_identities);
  /// The files of a batch told are out no more.
  void take_back(const std::vector<FileIdentity>& batch_identities);
  void forget_name() { looked_at_name_.clear(); }

 private:
  std::multiset<FileIdentity> identities_out_;
  std::string looked_at_name_;
  std::optional<FileIdentity> looked_at_identity_;
};
