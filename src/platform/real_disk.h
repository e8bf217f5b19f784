#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/disk.h"

/// The Disk on the POSIX file system: buffered file descriptors behind small
/// handle numbers, and the directory search over regular files.
class RealDisk : public Disk {
 public:
  /// Files that may be open at once.
  static constexpr std::size_t kSlots = 8;
  /// Size of each read slot's buffer, allocated once and reused.
  static constexpr std::size_t kReadBufferSize = 64 * 1024;
  /// Size of each write slot's buffer; the file is written in multiples of it.
  static constexpr std::size_t kWriteBufferSize = 64 * 1024;
  /// Writes of at least this size are not copied into the buffer.
  static constexpr std::size_t kLargeWrite = 8 * 1024;

  RealDisk();
  ~RealDisk() override;
  RealDisk(const RealDisk&) = delete;
  RealDisk& operator=(const RealDisk&) = delete;

  Handle open_read(std::string_view name) override;
  Handle create(std::string_view name) override;
  long read(Handle handle, void* buffer, std::size_t count) override;
  long write(Handle handle, const void* buffer, std::size_t count) override;
  int close(Handle handle) override;
  int empty_file(Handle handle) override;
  long length(Handle handle) override;
  std::string last_error() const override;

  bool same_file(std::string_view a, std::string_view b) override;
  std::string resolve_case(std::string_view name) override;

  int findfirst(std::string_view pattern, FindRecord& record) override;
  int findnext(FindRecord& record) override;

 private:
  /// The name with "/" for "\\", in name_buffer_.
  const char* system_name(std::string_view name);

  struct Slot {
    int fd = -1;
    bool writing = false;
    std::string path;  ///< Created regular file's path, for the cleanup.
    std::unique_ptr<char[]> read_buffer;
    std::unique_ptr<char[]> write_buffer;
    std::size_t begin = 0;  ///< Next unread byte, or first unwritten one.
    std::size_t end = 0;    ///< End of the buffered bytes.
    int pending_error = 0;  ///< A read or write failure not yet reported.
  };

  Slot* slot_of(Handle handle);
  /// False (and EMFILE) when every slot is taken, checked before a file is
  /// opened or truncated.
  bool has_free_slot();
  Handle take_slot(int fd, bool writing);
  /// Closes an opened descriptor that is no regular file (or could not be
  /// examined) and says why.
  void refuse_open(int fd, int stat_error, mode_t mode);
  bool flush(Slot& slot);
  long read_into(Slot& slot, char* out, std::size_t count);
  long write_small(Slot& slot, const char* data, std::size_t count);
  long write_large(Slot& slot, const char* data, std::size_t count);
  void register_partial_file();
  /// Remembers errno (or, when code is 0, text) as the last failure.
  void fail(int code, const char* text = nullptr);

  std::array<Slot, kSlots> slots_;
  int last_errno_ = 0;
  std::string last_text_;
  /// Holds names on their way to the file system; kept for the run, so that
  /// visiting a file allocates nothing.
  std::string name_buffer_;
};
