#pragma once

#include <mutex>
#include <string_view>

#include "console/console.h"

/// A console that passes everything to another one, except that its output
/// can be turned aside into a third for a while (OutputAside): the file
/// loop keeps what it says between files handed to workers, so that it is
/// written out in the order of the files. Keys, the cursor and the screen
/// stay those of the console passed to.
class RoutedConsole : public Console {
 public:
  /// Passes to inner, which must outlive this console.
  explicit RoutedConsole(Console& inner) : inner_(inner) {}

  /// Where output goes aside to now; null when it goes to inner.
  Console* route() const { return aside_; }
  /// The console passed to.
  Console& inner() { return inner_; }
  /// While set, the lock held around what this console does to inner itself
  /// (the cursor, the progress line), for threads that write to inner too.
  void set_inner_lock(std::mutex* lock) { inner_lock_ = lock; }

  void print(std::string_view text) override { output().print(text); }
  void print_error(std::string_view text) override {
    output().print_error(text);
  }
  void print_bytes(std::string_view bytes) override {
    output().print_bytes(bytes);
  }
  void move_cursor(int x, int y) override {
    Locked locked(inner_lock_);
    inner_.move_cursor(x, y);
  }
  int cursor_column() override {
    Locked locked(inner_lock_);
    return inner_.cursor_column();
  }
  int cursor_row() override {
    Locked locked(inner_lock_);
    return inner_.cursor_row();
  }
  void clear_screen() override {
    Locked locked(inner_lock_);
    inner_.clear_screen();
  }
  int wait_for_key() override { return inner_.wait_for_key(); }
  bool key_waiting() override { return inner_.key_waiting(); }
  int take_key() override { return inner_.take_key(); }
  bool plain() const override { return inner_.plain(); }
  bool errors_on_screen() const override { return inner_.errors_on_screen(); }
  int rows() override { return inner_.rows(); }
  int columns() override { return inner_.columns(); }
  void flush() override {
    Locked locked(inner_lock_);
    inner_.flush();
  }
  bool fits_pages_to_screen() const override {
    return inner_.fits_pages_to_screen();
  }
  int prompt_key() override { return inner_.prompt_key(); }
  bool progress_in_place() override { return inner_.progress_in_place(); }
  void show_progress(std::string_view line) override {
    Locked locked(inner_lock_);
    inner_.show_progress(line);
  }
  void erase_progress() override {
    Locked locked(inner_lock_);
    inner_.erase_progress();
  }

 private:
  /// Holds the lock, when there is one, while it lives.
  struct Locked {
    explicit Locked(std::mutex* lock) : lock_(lock) {
      if (lock_) lock_->lock();
    }
    ~Locked() {
      if (lock_) lock_->unlock();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    std::mutex* lock_;
  };
  Console& output() { return aside_ ? *aside_ : inner_; }

  friend class OutputAside;

  Console& inner_;
  Console* aside_ = nullptr;
  std::mutex* inner_lock_ = nullptr;
};

/// Turns a routed console's output into aside (nullptr: into the console
/// routed to) for as long as it lives, and back to where it went before
/// however its scope is left, so that no route outlives the console it
/// leads to: declared after that console, it ends first. Routes nest; each
/// ends before the one it was made under.
class OutputAside {
 public:
  OutputAside(RoutedConsole& routed, Console* aside)
      : routed_(routed), before_(routed.aside_) {
    routed_.aside_ = aside;
  }
  ~OutputAside() { routed_.aside_ = before_; }
  OutputAside(const OutputAside&) = delete;
  OutputAside& operator=(const OutputAside&) = delete;

 private:
  RoutedConsole& routed_;
  Console* before_;
};
