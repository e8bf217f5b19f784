#include "run/watched_names.h"

void WatchedNames::look_at(Disk& disk, std::string_view name) {
  looked_at_name_ = name;
  look_again(disk);
}

void WatchedNames::look_again(Disk& disk) {
  FileIdentity identity;
  looked_at_identity_.reset();
  if (disk.identify(looked_at_name_, identity)) looked_at_identity_ = identity;
}

void WatchedNames::send_out_looked_at(
    std::vector<FileIdentity>& batch_identities) {
  if (looked_at_identity_) send_out(*looked_at_identity_, batch_identities);
  looked_at_name_.clear();
}

void WatchedNames::send_out(const FileIdentity& identity,
                            std::vector<FileIdentity>& batch_identities) {
  batch_identities.push_back(identity);
  identities_out_.insert(identity);
}

void WatchedNames::take_back(
    const std::vector<FileIdentity>& batch_identities) {
  for (const FileIdentity& identity : batch_identities) {
    identities_out_.erase(identities_out_.find(identity));
  }
}
