#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_reader.h"

/// A reader that hands every call to another one, so that a test reader
/// overrides only the calls it changes (a count, a narrower look, a
/// failure), for code that takes the reading role alone.
class ForwardingReader : public FileReader {
 public:
  explicit ForwardingReader(FileReader& inner) : inner_(inner) {}
  ForwardingReader(const ForwardingReader&) = delete;
  ForwardingReader& operator=(const ForwardingReader&) = delete;
  virtual ~ForwardingReader() = default;

  Handle open_read(std::string_view name) override {
    return inner_.open_read(name);
  }
  Handle open_standard_input() override { return inner_.open_standard_input(); }
  Handle open_standard_input_to_reread() override {
    return inner_.open_standard_input_to_reread();
  }
  long read(Handle handle, void* buffer, std::size_t count) override {
    return inner_.read(handle, buffer, count);
  }
  long peek(Handle handle, const std::uint8_t*& data,
            std::size_t want = 1) override {
    return inner_.peek(handle, data, want);
  }
  void read_ahead_widely(Handle handle) override {
    inner_.read_ahead_widely(handle);
  }
  long skip(Handle handle, std::size_t count) override {
    return inner_.skip(handle, count);
  }
  int seek(Handle handle, std::uint64_t offset) override {
    return inner_.seek(handle, offset);
  }
  long length(Handle handle) override { return inner_.length(handle); }
  int close(Handle handle) override { return inner_.close(handle); }
  std::string last_error() const override { return inner_.last_error(); }
  int last_error_number() const override { return inner_.last_error_number(); }

 private:
  FileReader& inner_;
};
