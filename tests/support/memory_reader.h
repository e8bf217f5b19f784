#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_reader.h"

/// Files held in memory behind the reading role alone, for tests of code
/// that only reads (a walk, a record, a comparison): nothing it is handed
/// can write, look at a directory or make one. Files are byte strings under
/// their names as given; reads, peeks, skips and seeks follow RealDisk's
/// rules, with its limit of files open at once and its error texts.
class MemoryReader final : public FileReader {
 public:
  /// Files that may be open at once, as on the real disk.
  static constexpr std::size_t kSlots = 8;

  MemoryReader() = default;
  MemoryReader(const MemoryReader&) = delete;
  MemoryReader& operator=(const MemoryReader&) = delete;
  ~MemoryReader() = default;

  /// Puts a file with these bytes; returns name.
  std::string write(std::string_view name, std::string_view bytes);
  /// The whole file, or "<missing>" when there is none of that name.
  std::string read(std::string_view name) const;
  /// What standard input holds for the test.
  void set_standard_input(std::string_view bytes) { stdin_bytes_ = bytes; }
  /// Files open now, for checks that every handle was closed.
  std::size_t open_files() const { return open_.size(); }

  Handle open_read(std::string_view name) override;
  Handle open_standard_input() override;
  /// Held in memory, standard input can be looked at again already.
  Handle open_standard_input_to_reread() override;
  long read(Handle handle, void* buffer, std::size_t count) override;
  long peek(Handle handle, const std::uint8_t*& data,
            std::size_t want = 1) override;
  long skip(Handle handle, std::size_t count) override;
  int seek(Handle handle, std::uint64_t offset) override;
  long length(Handle handle) override;
  int close(Handle handle) override;
  std::string last_error() const override;
  int last_error_number() const override { return last_errno_; }

 private:
  using Contents = std::shared_ptr<const std::string>;
  struct OpenFile {
    Contents contents;
    std::size_t offset = 0;
  };

  /// The open file of a handle, or null (and EBADF).
  OpenFile* open_file(Handle handle);
  /// A free handle for the bytes, or -1 (and EMFILE) when all are taken.
  Handle take_handle(Contents contents);
  int fail(int code);

  std::map<std::string, Contents, std::less<>> files_;
  std::map<Handle, OpenFile> open_;
  int last_errno_ = 0;
  std::string stdin_bytes_;
};
