#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directories.h"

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
  bool empty() const { return records_.empty(); }

  /// The source whose output went to the file of this name (compared by its
  /// path made plain, then by identity), or none.
  std::optional<std::string_view> source_of(Directories& disk,
                                            std::string_view name) const;
  /// The same, with the identity of the file under the name known already
  /// (none when there is no file).
  std::optional<std::string_view> source_of(
      std::string_view name, const std::optional<FileIdentity>& identity) const;
  /// True when the file of this name is one the run has written.
  bool holds_file(Directories& disk, std::string_view name) const;
  /// The same, for the file of this identity.
  bool holds_identity(const FileIdentity& identity) const {
    return find_identity(identity) != nullptr;
  }
  /// True when the directory of this name is one the run has written into.
  bool holds_directory(Directories& disk, std::string_view name) const;

  /// Notes that source is about to write the file name.
  void claim(Directories& disk, std::string_view name, std::string_view source);
  /// The same, with the identity of the file under the name known already
  /// (none when there is no file).
  void claim(std::string_view name, std::string_view source,
             const std::optional<FileIdentity>& before);
  /// Ends the claim: the file is recorded when its name holds a new file.
  void settle(Directories& disk);
  /// Adds what other recorded, written by files visited apart (on a worker)
  /// and handed back in the order of the run; a file or directory known
  /// already keeps its first source.
  void add_records_of(WrittenFiles&& other);
  /// The same for other's records from number from to number to only, and
  /// every directory it knows.
  void add_records_of(const WrittenFiles& other, std::size_t from,
                      std::size_t to);
  /// How many files are recorded: the number the next one gets.
  std::size_t record_count() const { return records_.size(); }

 private:
  /// One file written: its identity, and its plain path and its source as
  /// pieces of texts_ (where, as kept by keep_text). A run may write
  /// millions of files, so each costs a few dozen bytes: no node, no string
  /// of its own, and the records and texts grow a block at a time, never
  /// copied whole.
  struct Record {
    FileIdentity identity;
    std::uint32_t path_at = 0;
    std::uint32_t path_size = 0;
    std::uint32_t source_at = 0;
    std::uint32_t source_size = 0;
  };
  /// An open-addressed index of records (numbers + 1; 0 is a free place).
  using Index = std::vector<std::uint32_t>;

  /// Keeps text among the texts; returns where.
  std::uint32_t keep_text(std::string_view text);
  std::string_view text_at(std::uint32_t at, std::uint32_t size) const;
  std::string_view path_of(const Record& record) const;
  std::string_view source_of(const Record& record) const;
  const Record* find_path(std::string_view plain) const;
  const Record* find_identity(const FileIdentity& identity) const;
  std::optional<std::string_view> source_by_identity(
      const std::optional<FileIdentity>& identity) const;
  /// Records that source wrote the file of plain path and identity; a path
  /// or an identity known already keeps its first source.
  void record(std::string_view plain, const FileIdentity& identity,
              std::string_view source);
  /// Puts record number n into index under hash, growing it as it fills.
  void index(Index& index, std::size_t hash, std::uint32_t n, bool by_path);

  struct Claim {
    std::string name;
    std::string source;
    std::optional<FileIdentity> before;
  };

  std::optional<Claim> claim_;
  std::deque<Record> records_;
  /// Blocks of kTextBlock bytes; where = block number << 16 | offset.
  static constexpr std::size_t kTextBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> text_blocks_;
  std::size_t text_used_ = kTextBlock;
  Index by_path_;
  Index by_identity_;
  std::size_t paths_indexed_ = 0;
  std::size_t identities_indexed_ = 0;
  std::set<FileIdentity> directories_;
  /// The directory of the file recorded last, as named.
  std::string last_directory_;
};

/// A look at a name: the identity of the file under it then (none when
/// there was none), handed on so that the same name is not looked at again
/// a moment later.
struct NameLook {
  std::string name;
  std::optional<FileIdentity> identity;
};

/// The path with "\" as "/", "." parts and repeated separators taken out, and
/// ".." taken back where a part before it can be; "" for the current
/// directory. Two names that are the same path then have the same text.
std::string plain_path(std::string_view name);
