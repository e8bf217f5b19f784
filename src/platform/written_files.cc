#include "platform/written_files.h"

#include <utility>
#include <vector>

#include "platform/name_split.h"

namespace {

std::optional<FileIdentity> identity_of(Disk& disk, std::string_view name) {
  FileIdentity identity;
  if (!disk.identify(name, identity)) return std::nullopt;
  return identity;
}

/// The directory that holds the file of a path: "." for a bare name.
std::string directory_of_file(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string plain_path(std::string_view name) {
  const std::string path = fs_path(name);
  const bool absolute = path.starts_with('/');
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part != ".." || !absolute) {
      parts.push_back(part);
    }
  }
  std::string plain = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) plain += '/';
    plain += parts[i];
  }
  return plain;
}

const std::string* WrittenFiles::source_of(Disk& disk,
                                           std::string_view name) const {
  if (empty()) return nullptr;
  if (const std::string* source = source_by_path(name)) return source;
  return source_by_identity(identity_of(disk, name));
}

const std::string* WrittenFiles::source_of(
    std::string_view name, const std::optional<FileIdentity>& identity) const {
  if (empty()) return nullptr;
  if (const std::string* source = source_by_path(name)) return source;
  return source_by_identity(identity);
}

const std::string* WrittenFiles::source_by_path(std::string_view name) const {
  const auto found = by_path_.find(plain_path(name));
  return found == by_path_.end() ? nullptr : &found->second;
}

const std::string* WrittenFiles::source_by_identity(
    const std::optional<FileIdentity>& identity) const {
  if (!identity) return nullptr;
  const auto found = by_identity_.find(*identity);
  return found == by_identity_.end() ? nullptr : &found->second;
}

bool WrittenFiles::holds_file(Disk& disk, std::string_view name) const {
  if (empty()) return false;
  const std::optional<FileIdentity> identity = identity_of(disk, name);
  return identity && by_identity_.count(*identity) != 0;
}

bool WrittenFiles::holds_directory(Disk& disk, std::string_view name) const {
  if (directories_.empty()) return false;
  const std::optional<FileIdentity> identity = identity_of(disk, name);
  return identity && directories_.count(*identity) != 0;
}

void WrittenFiles::claim(Disk& disk, std::string_view name,
                         std::string_view source) {
  claim_ =
      Claim{std::string(name), std::string(source), identity_of(disk, name)};
}

void WrittenFiles::settle(Disk& disk) {
  if (!claim_) return;
  const Claim claim = std::move(*claim_);
  claim_.reset();
  const std::optional<FileIdentity> now = identity_of(disk, claim.name);
  if (!now || now == claim.before) return;
  by_path_.emplace(plain_path(claim.name), claim.source);
  by_identity_.emplace(*now, claim.source);
  // Most files of a run go into one directory: it is looked at once.
  std::string directory = directory_of_file(fs_path(claim.name));
  if (directory == last_directory_) return;
  if (const auto identity = identity_of(disk, directory)) {
    directories_.insert(*identity);
    last_directory_ = std::move(directory);
  }
}

void WrittenFiles::add_records_of(WrittenFiles&& other) {
  by_path_.merge(other.by_path_);
  by_identity_.merge(other.by_identity_);
  directories_.merge(other.directories_);
}
