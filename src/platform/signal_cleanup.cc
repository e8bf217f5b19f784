#include "platform/signal_cleanup.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace {

// Everything the handler reads is set up before the flag that guards it, so a
// signal in between sees either the old state or the new one, never half.
/// One file being created per thread that writes files: the file loop's
/// workers each write one at a time, and a finished one may wait its turn
/// to be put in place. There is a slot for each of the most workers a run
/// has (-j takes up to 256) and for the thread that walks the files; a
/// thread beyond the last has its temporary file left for the next run's
/// sweep of stale ones. The paths are apart from the flags that tell which
/// slots hold one, so that no page of them is touched before it is used.
constexpr int kPartialSlots = 256 + 8;
char partial_paths[kPartialSlots][PATH_MAX];
std::atomic<int> partial_set[kPartialSlots];
std::atomic<int> partial_slots_taken{0};
thread_local int partial_slot = -1;
termios terminal_settings;
int terminal_fd = -1;
volatile std::sig_atomic_t have_terminal = 0;
termios key_settings;
volatile std::sig_atomic_t have_key_mode = 0;
volatile std::sig_atomic_t continues = 0;
const char* const* waiting_paths = nullptr;
volatile std::size_t waiting_count = 0;
char erase_bytes[512];
std::size_t erase_size = 0;
int erase_fd = -1;
volatile std::sig_atomic_t have_erase = 0;

/// The places of files written side by side (cleanup_set_waiting_places).
std::atomic<const std::atomic<const char*>*> waiting_places{nullptr};
std::atomic<std::size_t> waiting_place_count{0};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The handler runs on one thread while others may be making a file. Each
// making of a file and its registration is a section (CleanupSignalsHeld)
// that the handler waits for before it removes the registered files; a
// section begun after the handler began makes nothing, for the program is
// ending. Lock-free atomics only: the handler uses them.
std::atomic<int> sections_open{0};
std::atomic<bool> ending{false};
/// The sections the calling thread is in, one within another. The handler
/// reads it on the same thread: a signal that comes within a section waits
/// in deferred_signal, and the end of the outermost section raises it again.
/// Holding a signal so costs no system call, where masking it cost two.
thread_local volatile std::sig_atomic_t sections_here = 0;
thread_local volatile std::sig_atomic_t deferred_signal = 0;
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

/// The longest the handler waits for the sections of other threads: one
/// that does not end (a thread stuck on a lock the signalled thread holds)
/// leaves at worst its file for the next run's sweep.
constexpr long kSectionWaitNanoseconds = 1000L * 1000 * 1000;

/// Waits until no other thread is in a section, or the time is up.
/// Async-signal-safe: clock_gettime and sched_yield only.
void wait_for_sections() {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (sections_open.load() > 0) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long waited = (now.tv_sec - start.tv_sec) * 1000L * 1000 * 1000 +
                        (now.tv_nsec - start.tv_nsec);
    if (waited > kSectionWaitNanoseconds) return;
    sched_yield();
  }
}

/// A job in the background that set the terminal's modes would be stopped
/// by SIGTTOU, and the modes belong to the job in front.
bool terminal_is_ours() {
  pid_t owner = tcgetpgrp(terminal_fd);
  return owner < 0 || owner == getpgrp();
}

/// Takes away what stands drawn for the moment, after the CAN that ends a
/// sequence cut short. Async-signal-safe.
void erase_drawn() {
  if (!have_erase) return;
  ssize_t ignored = write(erase_fd, erase_bytes, erase_size);
  static_cast<void>(ignored);
}

/// Only async-signal-safe calls: tcsetattr, write, unlink, signal, raise,
/// and the wait for the other threads' sections.
void on_signal(int sig) {
  // Within a section of this thread the signal waits for its end, which
  // raises it again.
  if (sections_here > 0) {
    deferred_signal = sig;
    return;
  }
  // The signal is held while this runs, so the program ends only once the
  // handler has returned to the code it cut into, errno as it was.
  const int saved_errno = errno;
  ending.store(true);
  wait_for_sections();
  if (have_terminal) {
    tcsetattr(terminal_fd, TCSANOW, &terminal_settings);
    // The signal may have cut an escape sequence short; CAN makes the
    // terminal drop it, or it would swallow the shell's prompt as its end.
    ssize_t ignored = write(STDOUT_FILENO, "\x18", 1);
    static_cast<void>(ignored);
  }
  erase_drawn();
  const int taken = partial_slots_taken.load();
  for (int i = 0; i < taken && i < kPartialSlots; ++i) {
    if (partial_set[i].load()) unlink(partial_paths[i]);
  }
  for (std::size_t i = 0; i < waiting_count; ++i) unlink(waiting_paths[i]);
  const std::atomic<const char*>* const places = waiting_places.load();
  const std::size_t place_count = places ? waiting_place_count.load() : 0;
  for (std::size_t i = 0; i < place_count; ++i) {
    if (const char* path = places[i].load()) unlink(path);
  }
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved_errno;
}

/// Keys one at a time again, so none needs Enter and the terminal's answers
/// to position queries are read, not echoed. Async-signal-safe.
void restore_key_mode() {
  if (have_terminal && have_key_mode && terminal_is_ours()) {
    tcsetattr(terminal_fd, TCSANOW, &key_settings);
  }
}

struct sigaction stop_action;

/// Ctrl-Z: the terminal gets its own modes back for the shell, then the
/// program stops by the default action; it resumes here when continued.
/// Only async-signal-safe calls.
void on_stop(int) {
  int saved_errno = errno;
  if (have_terminal && terminal_is_ours()) {
    // The terminal drops what was typed before Ctrl-Z; what came since, such
    // as its answer to a position query, is not the shell's to read either.
    tcflush(terminal_fd, TCIFLUSH);
    tcsetattr(terminal_fd, TCSANOW, &terminal_settings);
    ssize_t ignored = write(STDOUT_FILENO, "\x18", 1);
    static_cast<void>(ignored);
  }
  // Drawn again at the next update after fg.
  erase_drawn();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  // The raised signal waits until it is unblocked, and stops the program.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &stop_action, nullptr);
  // Continued, or never stopped: the system drops the stop of a process
  // group that no shell could continue (an orphaned one), and then no
  // SIGCONT comes to set the key mode again.
  restore_key_mode();
  errno = saved_errno;
}

/// Continued (fg).
void on_continue(int) {
  int saved_errno = errno;
  restore_key_mode();
  continues = continues + 1;
  errno = saved_errno;
}

/// Installs handler for sig unless the caller chose to ignore sig.
void install_unless_ignored(int sig, const struct sigaction& action) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  sigaction(sig, &action, nullptr);
}

}  // namespace

void install_signal_cleanup() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  // The handler returns only when it leaves the signal for the end of a
  // section: a call it cut into goes on as if none came.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
  // A signal the caller chose to ignore (nohup, a background job, a shell
  // without job control) stays ignored.
  for (int sig : kSignals) install_unless_ignored(sig, action);

  stop_action = {};
  stop_action.sa_handler = on_stop;
  sigemptyset(&stop_action.sa_mask);
  for (int sig : kSignals) sigaddset(&stop_action.sa_mask, sig);
  stop_action.sa_flags = SA_RESTART;
  install_unless_ignored(SIGTSTP, stop_action);

  struct sigaction continue_action {};
  continue_action.sa_handler = on_continue;
  sigemptyset(&continue_action.sa_mask);
  sigaddset(&continue_action.sa_mask, SIGTSTP);
  continue_action.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &continue_action, nullptr);
}

void cleanup_set_terminal(int fd, const termios* settings) {
  have_terminal = 0;
  if (!settings) return;
  terminal_settings = *settings;
  terminal_fd = fd;
  have_terminal = 1;
}

void cleanup_set_key_mode(const termios* settings) {
  have_key_mode = 0;
  if (!settings) return;
  key_settings = *settings;
  have_key_mode = 1;
}

int continued_count() {
  return continues;
}

void cleanup_set_partial_file(const char* path) {
  // Nothing registered stays so without a section: no path is written.
  if (!path && (partial_slot < 0 || partial_slot >= kPartialSlots ||
                partial_set[partial_slot].load() == 0)) {
    return;
  }
  // The handler never reads a registration that is being written.
  CleanupSignalsHeld held;
  if (partial_slot < 0) partial_slot = partial_slots_taken.fetch_add(1);
  if (partial_slot >= kPartialSlots) return;
  std::atomic<int>& set = partial_set[partial_slot];
  char* const partial_path = partial_paths[partial_slot];
  set.store(0);
  if (!path) return;
  std::size_t length = std::strlen(path);
  if (length >= PATH_MAX) return;
  std::memcpy(partial_path, path, length + 1);
  set.store(1);
}

void cleanup_set_waiting_places(const std::atomic<const char*>* places,
                                std::size_t count) {
  waiting_place_count.store(0);
  waiting_places.store(places);
  waiting_place_count.store(places ? count : 0);
}

void cleanup_set_waiting_files(const char* const* paths, std::size_t count) {
  waiting_count = 0;
  waiting_paths = paths;
  waiting_count = paths ? count : 0;
}

void leave_outside_signals_to_other_threads() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

CleanupSignalsHeld::CleanupSignalsHeld() {
  // A section within a section of the same thread finishes what the outer
  // one began, under the outer one's hold on the signals.
  const std::sig_atomic_t outer = sections_here;
  sections_here = outer + 1;
  if (outer > 0) return;
  sections_open.fetch_add(1);
  if (ending.load()) {
    // The handler runs on another thread and the program ends with it: no
    // file is made that it would not know of.
    sections_open.fetch_sub(1);
    for (;;) pause();
  }
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
  const std::sig_atomic_t outer = sections_here - 1;
  if (outer > 0) {
    sections_here = outer;
    return;
  }
  // Left before the signals come through, so that a handler run on this
  // thread does not wait for its own section; one that comes in between
  // still finds the section open and waits for the raise below.
  sections_open.fetch_sub(1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  sections_here = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const std::sig_atomic_t sig = deferred_signal;
  if (sig == 0) return;
  deferred_signal = 0;
  raise(sig);
}

void cleanup_set_erase(int fd, const char* bytes, std::size_t size) {
  have_erase = 0;
  if (size == 0 || size > sizeof erase_bytes) return;
  std::memcpy(erase_bytes, bytes, size);
  erase_size = size;
  erase_fd = fd;
  have_erase = 1;
}
