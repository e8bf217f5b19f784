#pragma once

// Shared pieces of the libFuzzer targets: one scratch directory per process,
// the whole program run in-process on an emulated screen and the real disk,
// and checks that abort (so libFuzzer keeps the input) when a run leaves
// something behind that it should not.

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_console.h"
#include "platform/real_disk.h"
#include "run/driver.h"

namespace fuzz {

/// Reports a broken expectation and aborts, which libFuzzer records as a
/// crash together with the input.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

/// An emulated screen whose keys never run out: the pager gets Enter, Esc
/// and a letter in turn, and no key is ever waiting between files.
class EndlessKeysScreen : public ScreenConsole {
 public:
  int wait_for_key() override {
    static constexpr int kKeys[] = {13, 27, 'x'};
    return kKeys[next_++ % 3];
  }
  bool key_waiting() override { return false; }
  int take_key() override { return 13; }

 private:
  unsigned next_ = 0;
};

/// The same screen telling the program it is a pipe.
class EndlessKeysPlainScreen : public EndlessKeysScreen {
 public:
  bool plain() const override { return true; }
};

/// The same screen with the pager of a real terminal, which fits its pages
/// to the screen; its prompts get a continue after a stop now and then, and
/// at the 40th prompt q.
class EndlessKeysFittingScreen : public EndlessKeysScreen {
 public:
  bool fits_pages_to_screen() const override { return true; }
  int prompt_key() override {
    static constexpr int kKeys[] = {13, Console::kContinued, 27, 'x'};
    ++prompts_;
    if (prompts_ % 40 == 0) return 'q';
    return kKeys[prompts_ % 4];
  }

 private:
  unsigned prompts_ = 0;
};

/// The process's scratch directory, made on first use and removed at exit.
/// Every name the targets hand the program lies in it.
class Workspace {
 public:
  static Workspace& get() {
    static Workspace* workspace = new Workspace();
    return *workspace;
  }

  /// The absolute path of a file in the directory.
  std::string at(std::string_view name) const {
    return dir_ + "/" + std::string(name);
  }

  void write(std::string_view name, const std::uint8_t* data,
             std::size_t size) const {
    std::FILE* file = std::fopen(at(name).c_str(), "wb");
    if (!file) fail("cannot write " + at(name));
    if (size != 0 && std::fwrite(data, 1, size, file) != size) {
      fail("short write to " + at(name));
    }
    std::fclose(file);
  }

  /// The whole file; false when it does not exist.
  bool read(std::string_view name, std::string& bytes) const {
    std::FILE* file = std::fopen(at(name).c_str(), "rb");
    if (!file) return false;
    bytes.clear();
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file));) {
      bytes.append(chunk, got);
    }
    std::fclose(file);
    return true;
  }

  void remove(std::string_view name) const { ::unlink(at(name).c_str()); }

  /// Aborts when the directory holds a name outside allowed: the run wrote
  /// somewhere it was not asked to.
  void expect_only(std::initializer_list<std::string_view> allowed) const {
    DIR* dir = ::opendir(dir_.c_str());
    if (!dir) fail("scratch directory vanished");
    const std::set<std::string_view> names(allowed);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (!names.count(name)) {
        // The name lives in the directory stream: copied before it closes.
        const std::string unexpected(name);
        ::closedir(dir);
        fail("unexpected file " + unexpected);
      }
    }
    ::closedir(dir);
  }

 private:
  Workspace() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/picnote-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) fail("mkdtemp failed");
    dir_ = pattern;
    std::atexit([] { Workspace::get().remove_all(); });
  }

  void remove_all() const {
    if (DIR* dir = ::opendir(dir_.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") remove(name);
      }
      ::closedir(dir);
    }
    ::rmdir(dir_.c_str());
  }

  std::string dir_;
};

/// Whether data begins with the signature "GIF" in any case.
inline bool has_gif_signature(const std::uint8_t* data, std::size_t size) {
  auto upper = [](std::uint8_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  return size >= 3 && upper(data[0]) == 'G' && upper(data[1]) == 'I' &&
         upper(data[2]) == 'F';
}

/// Whether the scan commands take data for a GIF: a whole header with the
/// signature.
inline bool scan_takes_for_gif(const std::uint8_t* data, std::size_t size) {
  return size >= 13 && has_gif_signature(data, size);
}

/// How often piece stands in text.
inline int occurrences(std::string_view text, std::string_view piece) {
  int count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

/// Aborts unless message was printed exactly times times.
inline void expect_printed(const ScreenConsole& screen,
                           std::string_view message, int times) {
  const int count = occurrences(screen.transcript(), message);
  if (count != times) {
    fail("\"" + std::string(message) + "\" printed " + std::to_string(count) +
         " times, not " + std::to_string(times));
  }
}

/// Aborts when message was printed more than once: a broken file is
/// reported once.
inline void expect_at_most_once(const ScreenConsole& screen,
                                std::string_view message) {
  if (occurrences(screen.transcript(), message) > 1) {
    fail("\"" + std::string(message) + "\" printed more than once");
  }
}

/// Aborts when the process holds a descriptor on a file of the workspace:
/// the run left a file open. (Descriptors elsewhere, such as the pipes of
/// the sanitizers' symbolizer, come and go on their own.)
inline void expect_no_file_open() {
  const std::string dir = Workspace::get().at("");
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return;
  while (const dirent* entry = ::readdir(fds)) {
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length > 0 && std::string_view(target, static_cast<std::size_t>(length))
                              .substr(0, dir.size()) == dir) {
      ::closedir(fds);
      fail("a file was left open: " + std::string(target, length));
    }
  }
  ::closedir(fds);
}

/// The status a run must end with, from what its screen tells: 2 when a
/// file was no GIF or ended before its trailer, else 0. Not for runs that
/// show comments: a comment may spell out any message.
inline int status_told_by(const ScreenConsole& screen) {
  const std::string& out = screen.transcript();
  const bool told = occurrences(out, "is not recognized as GIF format.") +
                        occurrences(out, "Invalid GIF format.") !=
                    0;
  return told ? 2 : 0;
}

/// The status of a search (/f, /i with a search string), as grep ends: that
/// of status_told_by when a file was no GIF or ended early, else 1 when the
/// closing count found nothing and 0 when it found a file.
inline int search_status_told_by(const ScreenConsole& screen) {
  const int told = status_told_by(screen);
  if (told != 0) return told;
  return occurrences(screen.transcript(), "Found in 0 of") != 0 ? 1 : 0;
}

/// True for the command lines that search: their status is grep's.
inline bool searches(const std::vector<std::string>& args) {
  return !args.empty() &&
         (args.front() == "/f" || (args.front() == "/i" && args.size() >= 3));
}

/// Runs the program on screen with the real disk; aborts when the exit
/// status is not the expected one (by default the one its screen tells) or
/// a descriptor stays open.
inline void run(ScreenConsole& screen, const std::vector<std::string>& args,
                std::optional<int> expected_status = std::nullopt) {
  std::vector<const char*> argv{"picnote"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  RealDisk disk;
  const int status =
      run_program(static_cast<int>(argv.size()), argv.data(), screen, disk);
  const int told =
      searches(args) ? search_status_told_by(screen) : status_told_by(screen);
  if (status != expected_status.value_or(told)) {
    fail("exit status " + std::to_string(status) + " for " + args.front());
  }
  expect_no_file_open();
}

/// The create command's copy once more through the same command: applying
/// it twice must give the bytes of applying it once.
inline void expect_same_when_applied_again(
    const std::string& copy_name, const std::string& again_name,
    const std::vector<std::string>& extra_args) {
  const Workspace& ws = Workspace::get();
  std::string first;
  if (!ws.read(copy_name, first)) return;
  ws.remove(again_name);
  EndlessKeysScreen screen;
  std::vector<std::string> args{"/c", ws.at(copy_name), ws.at(again_name)};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  run(screen, args);
  std::string second;
  if (!ws.read(again_name, second)) fail("the copy of the copy is missing");
  if (second != first) fail("the copy of the copy differs from the copy");
}

}  // namespace fuzz
