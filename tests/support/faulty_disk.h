#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "support/forwarding_disk.h"

/// The real disk with faults on request: writes to created files that run out
/// of space (ENOSPC), failing as the real disk's do (the file is given up and
/// its close fails), and a hook called on every open_read, e.g. to push a key
/// while a given file is open.
class FaultyDisk : public ForwardingDisk {
 public:
  /// Created files take this many bytes in all; the write that crosses the
  /// limit is short and every later one writes nothing.
  void fail_writes_after(std::size_t bytes) { byte_limit_ = bytes; }
  /// The nth write to a created file (counted from 1) writes nothing.
  void fail_nth_write(long n) { failing_write_ = n; }
  /// Called with the name before each open_read.
  std::function<void(std::string_view name)> on_open_read;

  /// Writes handed to created files so far, failed ones included.
  long writes() const { return writes_; }

  Handle open_read(std::string_view name) override;
  Handle create(std::string_view name, Handle mode_of) override;
  Handle create_guarded(std::string_view name, Handle mode_of,
                        const ReplaceRule& rule) override;
  long read(Handle handle, void* buffer, std::size_t count) override;
  long write(Handle handle, const void* buffer, std::size_t count) override;
  int close(Handle handle) override;
  int close_unless_same(Handle handle) override;
  void abandon(Handle handle) override;
  int empty_file(Handle handle) override;
  long length(Handle handle) override;
  std::string last_error() const override;
  int last_error_number() const override;

 private:
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

  std::set<Handle> created_;
  std::size_t byte_limit_ = kNoLimit;
  std::size_t bytes_written_ = 0;
  long failing_write_ = 0;
  long writes_ = 0;
  bool injected_ = false;  ///< The last failure was one of ours.
};
