#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/real_disk.h"

/// A disk that hands every operation to another one, so that a test disk
/// overrides only the operations it changes. Without an inner disk it hands
/// them to a RealDisk of its own.
class ForwardingDisk : public Disk {
 public:
  // inner_ points into this very object, which is why copying is deleted below: a copied pointer
  // would go on using the first object's own_.
  ForwardingDisk() : inner_(&own_) {}
  // The disk is borrowed and must outlive this object. own_ is still built, but gets none of the
  // forwarded calls.
  explicit ForwardingDisk(Disk& inner) : inner_(&inner) {}
  ForwardingDisk(const ForwardingDisk&) = delete;
  ForwardingDisk& operator=(const ForwardingDisk&) = delete;

  Handle open_read(std::string_view name) override {
    return inner_->open_read(name);
  }
  Handle create(std::string_view name, Handle mode_of) override {
    return inner_->create(name, mode_of);
  }
  Handle create_guarded(std::string_view name, Handle mode_of,
                        const ReplaceRule& rule) override {
    return inner_->create_guarded(name, mode_of, rule);
  }
  KeptFile last_kept() const override { return inner_->last_kept(); }
  Handle open_standard_input() override {
    return inner_->open_standard_input();
  }
  Handle open_standard_input_to_reread() override {
    return inner_->open_standard_input_to_reread();
  }
  Handle create_standard_output(bool last_part_only) override {
    return inner_->create_standard_output(last_part_only);
  }
  long read(Handle handle, void* buffer, std::size_t count) override {
    return inner_->read(handle, buffer, count);
  }
  long peek(Handle handle, const std::uint8_t*& data,
            std::size_t want = 1) override {
    return inner_->peek(handle, data, want);
  }
  void read_ahead_widely(Handle handle) override {
    inner_->read_ahead_widely(handle);
  }
  long skip(Handle handle, std::size_t count) override {
    return inner_->skip(handle, count);
  }
  int seek(Handle handle, std::uint64_t offset) override {
    return inner_->seek(handle, offset);
  }
  long write(Handle handle, const void* buffer, std::size_t count) override {
    return inner_->write(handle, buffer, count);
  }
  int close(Handle handle) override { return inner_->close(handle); }
  int close_unless_same(Handle handle) override {
    return inner_->close_unless_same(handle);
  }
  void abandon(Handle handle) override { inner_->abandon(handle); }
  int empty_file(Handle handle) override { return inner_->empty_file(handle); }
  long length(Handle handle) override { return inner_->length(handle); }
  bool identify_open(Handle handle, FileIdentity& identity) override {
    return inner_->identify_open(handle, identity);
  }
  std::string last_error() const override { return inner_->last_error(); }
  int last_error_number() const override { return inner_->last_error_number(); }
  EntryKind entry_kind(std::string_view name) override {
    return inner_->entry_kind(name);
  }
  bool same_file(std::string_view a, std::string_view b) override {
    return inner_->same_file(a, b);
  }
  bool identify(std::string_view name, FileIdentity& identity) override {
    return inner_->identify(name, identity);
  }
  std::string resolve_case(std::string_view name) override {
    return inner_->resolve_case(name);
  }
  std::vector<std::string> matching_files(std::string_view pattern,
                                          Links links) override {
    return inner_->matching_files(pattern, links);
  }
  int subdirectories(std::string_view directory,
                     std::vector<std::string>& names, Links links) override {
    return inner_->subdirectories(directory, names, links);
  }
  int make_directory(std::string_view name) override {
    return inner_->make_directory(name);
  }
  void set_write_settings(const WriteSettings& settings) override {
    inner_->set_write_settings(settings);
  }
  void finish_writes() override { inner_->finish_writes(); }
  bool take_problem(DiskProblem& problem) override {
    return inner_->take_problem(problem);
  }

 protected:
  /// The RealDisk of its own, for faults that only a real disk can stage.
  RealDisk& own_disk() { return own_; }

 private:
  // Present even when another disk was given; own_disk() then returns this one, not the disk that
  // gets the calls.
  RealDisk own_;
  // Both constructors set it from an existing object, so it is never null; not owned.
  Disk* inner_;
};
