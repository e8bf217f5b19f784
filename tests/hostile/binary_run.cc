#include "hostile/binary_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

/// Long enough for any run of these tests on a loaded machine; only a hang
/// gets near it.
constexpr auto kHangLimit = std::chrono::seconds(20);

using Clock = std::chrono::steady_clock;

/// Child side: wire up the streams and start the program. Only calls that
/// are safe after fork.
[[noreturn]] void exec_child(const std::string& dir, int in_fd, int out_fd,
                             int err_fd, bool ignore_sigpipe,
                             char* const* argv) {
  if (in_fd < 0) in_fd = open("/dev/null", O_RDONLY);
  if (in_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
      dup2(err_fd, 2) < 0 || (!dir.empty() && chdir(dir.c_str()) != 0)) {
    _exit(126);
  }
  // The program is to start with the dispositions a shell gives it.
  signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execvp(argv[0], argv);
  _exit(127);
}

/// Reads what is there; false at the end of the stream.
bool drain(int fd, std::string& into) {
  char chunk[65536];
  ssize_t got = read(fd, chunk, sizeof chunk);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return false;
  into.append(chunk, static_cast<std::size_t>(got));
  return true;
}

void close_once(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

/// Collects both streams (read ends in ends[0] and ends[1]) until they end,
/// closing standard output early when asked; false when the hang limit passed
/// first. Closed ends are set to -1.
bool collect(int (&ends)[2], std::size_t close_out_after, BinaryRun& run,
             Clock::time_point deadline) {
  pollfd fds[2] = {{ends[0], POLLIN, 0}, {ends[1], POLLIN, 0}};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (Clock::now() >= deadline) return false;
    int ready = poll(fds, 2, 100);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      std::string& into = i == 0 ? run.out : run.err;
      if (!drain(fds[i].fd, into)) close_once(ends[i]);
      fds[i].fd = ends[i];
    }
    if (ends[0] >= 0 && run.out.size() >= close_out_after) {
      run.out.resize(close_out_after);
      close_once(ends[0]);
      fds[0].fd = -1;
    }
  }
  return true;
}

/// Writer side: hands the bytes to the pipe's write end, then ends, which
/// ends the reader's input. A reader that stops early ends it too.
[[noreturn]] void feed_input(int (&ends)[2], const std::string& bytes) {
  close(ends[0]);
  signal(SIGPIPE, SIG_DFL);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(ends[1], bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  _exit(0);
}

/// Waits for the child until the deadline; false when it is still running.
bool reap(pid_t pid, BinaryRun& run, Clock::time_point deadline) {
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
    run.core_dumped = WCOREDUMP(status);
  }
  return true;
}

}  // namespace

BinaryRun run_in(const TempDir& dir, const std::vector<std::string>& args,
                 std::optional<std::string> input) {
  RunOptions options;
  options.dir = dir.path();
  options.input = std::move(input);
  return run_binary(args, options);
}

BinaryRun run_binary(const std::vector<std::string>& args,
                     const RunOptions& options) {
  std::vector<std::string> words = options.wrapper;
  words.push_back(PICNOTE_BINARY);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  BinaryRun run;
  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  // The writer is forked first, so that it holds no end of the output pipes.
  if (options.input && pipe2(in_pipe, O_CLOEXEC) != 0) return run;
  pid_t writer = options.input ? fork() : -1;
  if (writer == 0) feed_input(in_pipe, *options.input);
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return run;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    exec_child(options.dir, in_pipe[0], out_pipe[1], err_pipe[1],
               options.ignore_sigpipe, argv.data());
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  close_once(in_pipe[0]);
  close_once(in_pipe[1]);
  int ends[2] = {out_pipe[0], err_pipe[0]};
  const Clock::time_point deadline = Clock::now() + kHangLimit;
  bool ended = pid > 0 && collect(ends, options.close_out_after, run, deadline);
  if (pid > 0 && !(ended && reap(pid, run, deadline))) {
    run.hung = true;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close_once(ends[0]);
  close_once(ends[1]);
  if (writer > 0) {
    if (run.hung) kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
  }
  return run;
}

pid_t start_binary(const std::string& dir, const std::vector<std::string>& args,
                   const std::vector<std::string>& wrapper) {
  std::vector<std::string> words = wrapper;
  words.emplace_back(PICNOTE_BINARY);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    exec_child(dir, null, null, null, false, argv.data());
  }
  return pid;
}

StoppedRun stop_once_replaced(const std::string& dir,
                              const std::vector<std::string>& args,
                              const std::string& path, int signal,
                              const std::vector<std::string>& wrapper) {
  const auto inode = [&path] {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const ino_t old_inode = inode();
  StoppedRun stopped;
  const pid_t pid = start_binary(dir, args, wrapper);
  if (pid <= 0) {
    stopped.ended = true;
    stopped.status = -1;
    return stopped;
  }
  while (inode() == old_inode) {
    if (waitpid(pid, &stopped.status, WNOHANG) == pid) {
      stopped.ended = true;
      return stopped;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  kill(pid, signal);
  waitpid(pid, &stopped.status, 0);
  return stopped;
}

std::string files_after_the_done_not_old(const TempDir& dir,
                                         const std::vector<std::string>& order,
                                         const std::string& old_bytes,
                                         const std::string& new_bytes,
                                         std::size_t& done) {
  done = 0;
  while (done < order.size() && dir.read(order[done]) == new_bytes) ++done;
  std::string wrong;
  for (std::size_t i = done; i < order.size(); ++i) {
    const std::string bytes = dir.read(order[i]);
    if (bytes != old_bytes) {
      wrong +=
          order[i] + (bytes == new_bytes ? " (new)" : " (other bytes)") + "\n";
    }
  }
  return wrong;
}

std::vector<std::string> strace_wrapper(const std::string& log,
                                        const std::vector<std::string>& rules) {
  std::vector<std::string> wrapper = {
      "strace", "-f", "-qq", "-o", log, "-E", "ASAN_OPTIONS=detect_leaks=0"};
  wrapper.insert(wrapper.end(), rules.begin(), rules.end());
  wrapper.push_back("--");
  return wrapper;
}

std::vector<std::string> strace_holding_first_rename() {
  return strace_wrapper("/dev/null",
                        {"-e", "inject=renameat2:delay_enter=2000000:when=1"});
}

std::string describe(const BinaryRun& run) {
  std::string text = run.hung ? "hung; " : "";
  text += run.signal ? "signal " + std::to_string(run.signal)
                     : "exit " + std::to_string(run.exit_status);
  auto visible = [](const std::string& bytes) {
    std::string shown;
    for (unsigned char c : bytes) {
      if ((c < 0x20 && c != '\n') || c >= 0x7F) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        shown += hex;
      } else {
        shown += static_cast<char>(c);
      }
    }
    return shown;
  };
  return text + "\n--- stdout:\n" + visible(run.out) + "\n--- stderr:\n" +
         visible(run.err);
}

std::vector<std::string> as_nobody() {
  if (geteuid() != 0) return {};
  const std::vector<std::string> wrappers[] = {
      {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"},
      {"runuser", "-u", "nobody", "--"},
  };
  for (const auto& wrapper : wrappers) {
    RunOptions options;
    options.wrapper = wrapper;
    options.dir = "/";
    BinaryRun run = run_binary({"--version"}, options);
    if (run.exit_status == 0 && run.out == "PICNOTE V1.0\n") return wrapper;
  }
  return {};
}

bool others_can_reach(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    struct stat st {};
    std::string dir = path.substr(0, slash);
    if (stat(dir.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
  }
  return true;
}
