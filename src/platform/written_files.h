#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/disk.h"

/// The files a run has written and the directories they went into, so that
/// the run never takes its own output as a source, never walks into a
/// directory it writes into, and never writes a second source over the copy
/// of a first. A write is first claimed under its name, then settled once
/// the source's visit is over: only a file that the claim's name now holds,
/// and did not hold before, counts as written (every write puts a new file
/// under its name).
class WrittenFiles {
 public:
  /// Whether any file has been written: until then nothing needs a look.
  bool empty() const { return by_identity_.empty(); }

  /// The source whose output went to the file of this name (compared by its
  /// path made plain, then by identity), or null.
  const std::string* source_of(Disk& disk, std::string_view name) const;
  /// The same, with the identity of the file under the name known already
  /// (none when there is no file).
  const std::string* source_of(std::string_view name,
                               const std::optional<FileIdentity>& identity) const;
  /// True when the file of this name is one the run has written.
  bool holds_file(Disk& disk, std::string_view name) const;
  /// True when the directory of this name is one the run has written into.
  bool holds_directory(Disk& disk, std::string_view name) const;

  /// Notes that source is about to write the file name.
  void claim(Disk& disk, std::string_view name, std::string_view source);
  /// Ends the claim: the file is recorded when its name holds a new file.
  void settle(Disk& disk);
  /// Adds what other recorded, written by files visited apart (on a worker)
  /// and handed back in the order of the run; a file or directory known
  /// already keeps its first source.
  void add_records_of(WrittenFiles&& other);

 private:
  const std::string* source_by_path(std::string_view name) const;
  const std::string* source_by_identity(
      const std::optional<FileIdentity>& identity) const;

  struct Claim {
    std::string name;
    std::string source;
    std::optional<FileIdentity> before;
  };

  std::optional<Claim> claim_;
  std::map<std::string, std::string> by_path_;
  std::map<FileIdentity, std::string> by_identity_;
  std::set<FileIdentity> directories_;
  /// The directory of the file recorded last, as named.
  std::string last_directory_;
};

/// The path with "\" as "/", "." parts and repeated separators taken out, and
/// ".." taken back where a part before it can be; "" for the current
/// directory. Two names that are the same path then have the same text.
std::string plain_path(std::string_view name);
