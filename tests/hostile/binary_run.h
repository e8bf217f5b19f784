#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

/// How a run of the real binary ended and what it wrote.
struct BinaryRun {
  std::string out;           ///< Standard output, byte for byte.
  std::string err;           ///< Standard error, byte for byte.
  int exit_status = -1;      ///< The exit status, or -1 when a signal ended it.
  int signal = 0;            ///< The signal that ended it, or 0.
  bool core_dumped = false;  ///< The system wrote a crash dump.
  bool hung = false;         ///< Still running after the hang limit; killed.
};

/// Ways to run the binary.
struct RunOptions {
  /// Working directory of the run.
  std::string dir;
  /// A command that runs the binary (such as setpriv with its options); the
  /// binary's path and its arguments follow it.
  std::vector<std::string> wrapper;
  /// Closes standard output after this many bytes, as `head -c` does.
  std::size_t close_out_after = static_cast<std::size_t>(-1);
  /// Starts the binary with SIGPIPE ignored instead of at its default.
  bool ignore_sigpipe = false;
  /// Standard input: a pipe that carries these bytes and then ends; without
  /// them, /dev/null.
  std::optional<std::string> input;
};

/// Runs the built picnote with args; standard output and error are pipes,
/// standard input is /dev/null or a pipe carrying options.input. A run that
/// outlives the hang limit is killed and marked hung.
BinaryRun run_binary(const std::vector<std::string>& args,
                     const RunOptions& options);

/// run_binary with dir as the working directory, input (when given) on
/// standard input, and no other option.
BinaryRun run_in(const TempDir& dir, const std::vector<std::string>& args,
                 std::optional<std::string> input = std::nullopt);

/// Starts the built picnote in dir with args and does not wait for it:
/// standard input, output and error are /dev/null, and the signals are at
/// the dispositions a shell gives them. The process id (-1 when fork failed),
/// for the caller to signal and wait for. A wrapper (as RunOptions') runs
/// the binary when given.
pid_t start_binary(const std::string& dir, const std::vector<std::string>& args,
                   const std::vector<std::string>& wrapper = {});

/// How a run started with start_binary and stopped by stop_once_replaced
/// ended: by itself (ended), or by the signal; status as waitpid gives it.
struct StoppedRun {
  bool ended = false;
  int status = 0;
};

/// Starts the built picnote in dir with args, waits until the file at path
/// is another inode than it was (put in place), then sends signal; a run
/// that ends first is not signalled. A wrapper runs the binary when given.
StoppedRun stop_once_replaced(const std::string& dir,
                              const std::vector<std::string>& args,
                              const std::string& path, int signal,
                              const std::vector<std::string>& wrapper = {});

/// The files of order (paths in dir, in walk order) after the first done
/// ones that hold new_bytes, and that do not hold old_bytes either: one a
/// line, "NAME (new)" or "NAME (other bytes)"; empty when the files put in
/// place are a prefix of the walk and every other is the old one. done is
/// set to the length of that prefix.
std::string files_after_the_done_not_old(const TempDir& dir,
                                         const std::vector<std::string>& order,
                                         const std::string& old_bytes,
                                         const std::string& new_bytes,
                                         std::size_t& done);

/// A wrapper (RunOptions::wrapper) that runs the binary under strace, with
/// its threads, writing the trace to log ("/dev/null" when only the rules
/// matter) and taking rules (such as "-e", "inject=renameat2:error=EIO");
/// LeakSanitizer, which cannot work under ptrace, is turned off.
std::vector<std::string> strace_wrapper(const std::string& log,
                                        const std::vector<std::string>& rules);

/// A wrapper (RunOptions::wrapper) that runs the binary under strace with
/// the first rename of each of its threads held back two seconds, so that
/// a test can act while a copy waits to be put in place, however loaded
/// the machine is.
std::vector<std::string> strace_holding_first_rename();

/// The command that runs a program as nobody, or empty when this machine
/// cannot do that (not root, no setpriv or runuser, or the binary is out of
/// nobody's reach).
std::vector<std::string> as_nobody();

/// True when every directory above path lets others pass through.
bool others_can_reach(const std::string& path);

/// Readable summary for failure messages: status or signal, then both streams
/// with control bytes shown as \xHH.
std::string describe(const BinaryRun& run);
