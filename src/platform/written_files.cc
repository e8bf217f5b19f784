#include "platform/written_files.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "platform/name_split.h"

namespace {

std::optional<FileIdentity> identity_of(Directories& disk,
                                        std::string_view name) {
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
  const std::string path(name);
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

namespace {

std::size_t hash_of_path(std::string_view plain) {
  return std::hash<std::string_view>{}(plain);
}

std::size_t hash_of_identity(const FileIdentity& identity) {
  std::uint64_t h = identity.inode * 0x9E3779B97F4A7C15ULL;
  h ^= identity.device + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h ^ (h >> 31));
}

}  // namespace

std::uint32_t WrittenFiles::keep_text(std::string_view text) {
  if (text_blocks_.empty() || text_used_ + text.size() > kTextBlock) {
    text_blocks_.push_back(std::make_unique<char[]>(kTextBlock));
    text_used_ = 0;
  }
  std::copy(text.begin(), text.end(), text_blocks_.back().get() + text_used_);
  const auto at = static_cast<std::uint32_t>(((text_blocks_.size() - 1) << 16) |
                                             text_used_);
  text_used_ += text.size();
  return at;
}

std::string_view WrittenFiles::text_at(std::uint32_t at,
                                       std::uint32_t size) const {
  return {text_blocks_[at >> 16].get() + (at & 0xFFFF), size};
}

std::string_view WrittenFiles::path_of(const Record& record) const {
  return text_at(record.path_at, record.path_size);
}

std::string_view WrittenFiles::source_of(const Record& record) const {
  return text_at(record.source_at, record.source_size);
}

const WrittenFiles::Record* WrittenFiles::find_path(
    std::string_view plain) const {
  if (by_path_.empty()) return nullptr;
  const std::size_t mask = by_path_.size() - 1;
  // The walk ends at the first free place, and the half-full limit kept by index makes sure there
  // is one. Entries are record numbers plus 1, so 1 is taken off to reach the record.
  for (std::size_t at = hash_of_path(plain) & mask; by_path_[at] != 0;
       at = (at + 1) & mask) {
    const Record& record = records_[by_path_[at] - 1];
    if (path_of(record) == plain) return &record;
  }
  return nullptr;
}

const WrittenFiles::Record* WrittenFiles::find_identity(
    const FileIdentity& identity) const {
  if (by_identity_.empty()) return nullptr;
  const std::size_t mask = by_identity_.size() - 1;
  for (std::size_t at = hash_of_identity(identity) & mask;
       by_identity_[at] != 0; at = (at + 1) & mask) {
    const Record& record = records_[by_identity_[at] - 1];
    if (record.identity == identity) return &record;
  }
  return nullptr;
}

void WrittenFiles::index(Index& index, std::size_t hash, std::uint32_t n,
                         bool by_path) {
  std::size_t& count = by_path ? paths_indexed_ : identities_indexed_;
  // Kept at most half full, so that a look seldom goes past a few places.
  if (2 * (count + 1) > index.size()) {
    // The size starts at 64 and doubles, staying a power of two so that size - 1 works as a mask.
    // 64 places take 32 entries; the 33rd makes 66 > 64 and grows the index to 128.
    Index grown(std::max<std::size_t>(64, 2 * index.size()), 0);
    const std::size_t mask = grown.size() - 1;
    for (const std::uint32_t entry : index) {
      if (entry == 0) continue;
      const Record& record = records_[entry - 1];
      std::size_t at = (by_path ? hash_of_path(path_of(record))
                                : hash_of_identity(record.identity)) &
                       mask;
      while (grown[at] != 0) at = (at + 1) & mask;
      grown[at] = entry;
    }
    index.swap(grown);
  }
  const std::size_t mask = index.size() - 1;
  std::size_t at = hash & mask;
  while (index[at] != 0) at = (at + 1) & mask;
  index[at] = n + 1;
  ++count;
}

void WrittenFiles::record(std::string_view plain, const FileIdentity& identity,
                          std::string_view source) {
  // A path of a written file is far shorter than a block (the system takes
  // none longer than PATH_MAX).
  if (plain.size() + source.size() > kTextBlock) return;
  const bool new_path = find_path(plain) == nullptr;
  const bool new_identity = find_identity(identity) == nullptr;
  // Only a file known by both is left out. A known path that now holds a new identity still gets a
  // record, indexed by identity alone, so the path keeps its first source.
  if (!new_path && !new_identity) return;
  Record record;
  record.identity = identity;
  record.path_size = static_cast<std::uint32_t>(plain.size());
  record.path_at = keep_text(plain);
  // The source of an in-place file is the file itself: its text is kept once.
  record.source_at = source == plain ? record.path_at : keep_text(source);
  record.source_size = static_cast<std::uint32_t>(source.size());
  const auto n = static_cast<std::uint32_t>(records_.size());
  records_.push_back(record);
  if (new_path) index(by_path_, hash_of_path(plain), n, true);
  if (new_identity) index(by_identity_, hash_of_identity(identity), n, false);
}

std::optional<std::string_view> WrittenFiles::source_of(
    Directories& disk, std::string_view name) const {
  if (empty()) return std::nullopt;
  if (const Record* record = find_path(plain_path(name))) {
    return source_of(*record);
  }
  return source_by_identity(identity_of(disk, name));
}

std::optional<std::string_view> WrittenFiles::source_of(
    std::string_view name, const std::optional<FileIdentity>& identity) const {
  if (empty()) return std::nullopt;
  if (const Record* record = find_path(plain_path(name))) {
    return source_of(*record);
  }
  return source_by_identity(identity);
}

std::optional<std::string_view> WrittenFiles::source_by_identity(
    const std::optional<FileIdentity>& identity) const {
  if (!identity) return std::nullopt;
  const Record* record = find_identity(*identity);
  if (record == nullptr) return std::nullopt;
  return source_of(*record);
}

bool WrittenFiles::holds_file(Directories& disk, std::string_view name) const {
  if (empty()) return false;
  const std::optional<FileIdentity> identity = identity_of(disk, name);
  return identity && holds_identity(*identity);
}

bool WrittenFiles::holds_directory(Directories& disk,
                                   std::string_view name) const {
  if (directories_.empty()) return false;
  const std::optional<FileIdentity> identity = identity_of(disk, name);
  return identity && directories_.count(*identity) != 0;
}

void WrittenFiles::claim(Directories& disk, std::string_view name,
                         std::string_view source) {
  claim_ =
      Claim{std::string(name), std::string(source), identity_of(disk, name)};
}

void WrittenFiles::claim(std::string_view name, std::string_view source,
                         const std::optional<FileIdentity>& before) {
  claim_ = Claim{std::string(name), std::string(source), before};
}

void WrittenFiles::settle(Directories& disk) {
  if (!claim_) return;
  const Claim claim = std::move(*claim_);
  claim_.reset();
  const std::optional<FileIdentity> now = identity_of(disk, claim.name);
  if (!now || now == claim.before) return;
  record(plain_path(claim.name), *now, claim.source);
  // Most files of a run go into one directory: it is looked at once.
  std::string directory = directory_of_file(claim.name);
  if (directory == last_directory_) return;
  if (const auto identity = identity_of(disk, directory)) {
    directories_.insert(*identity);
    last_directory_ = std::move(directory);
  }
}

void WrittenFiles::add_records_of(WrittenFiles&& other) {
  add_records_of(other, 0, other.records_.size());
}

void WrittenFiles::add_records_of(const WrittenFiles& other, std::size_t from,
                                  std::size_t to) {
  for (std::size_t i = from; i < to && i < other.records_.size(); ++i) {
    const Record& written = other.records_[i];
    // record skips files known here by both path and identity, so a file's number here may differ
    // from its number in other.
    record(other.path_of(written), written.identity, other.source_of(written));
  }
  directories_.insert(other.directories_.begin(), other.directories_.end());
}
