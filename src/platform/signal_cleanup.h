#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstddef>

/// What must be undone when a signal (SIGINT, SIGTERM, SIGHUP, SIGPIPE) ends
/// the program: the terminal settings to restore and the temporary file that
/// a file is being written into, which would otherwise be left behind. The
/// handler restores, removes, and then ends the program by the signal's own
/// default action.
///
/// Ctrl-Z (SIGTSTP) puts the terminal settings back before the program
/// stops, and SIGCONT sets the key mode again when it goes on.

/// Installs the handlers; harmless to call more than once.
void install_signal_cleanup();

/// The terminal settings to put back on fd when the program is ended; nullptr
/// forgets them.
void cleanup_set_terminal(int fd, const termios* settings);

/// The key-at-a-time settings the terminal given to cleanup_set_terminal is
/// put in again when the program is continued after a stop; nullptr forgets
/// them.
void cleanup_set_key_mode(const termios* settings);

/// How many times the program has been continued (SIGCONT) since it
/// started; a change tells that the shell had the terminal meanwhile.
int continued_count();

/// The file the calling thread is creating; nullptr when none is. The path
/// is copied. Each thread that writes files has its own.
void cleanup_set_partial_file(const char* path);

/// Written files waiting to be put in place together (--sync): count paths,
/// removed as the partial file is. The array and the paths are not copied:
/// they must stay as they are until the next call, which is made with the
/// cleanup signals held (CleanupSignalsHeld).
void cleanup_set_waiting_files(const char* const* paths, std::size_t count);
/// Places that threads fill with the paths of written files waiting to be
/// put in place, and empty again, while the program runs (files written
/// side by side): count places, each null or a path removed as the partial
/// file is. The places and paths must stay as long as they are given;
/// nullptr forgets them.
void cleanup_set_waiting_places(const std::atomic<const char*>* places,
                                std::size_t count);

/// Bytes that take away what stands drawn on a terminal for the moment (the
/// progress line), written to fd when a signal ends or stops the program;
/// size 0 forgets them. Bytes beyond a few hundred are not kept.
void cleanup_set_erase(int fd, const char* bytes, std::size_t size);

/// Leaves the signals that come from outside (SIGINT, SIGTERM, SIGHUP) to
/// the other threads: called by a worker thread as it starts, so that the
/// cleanup runs on the thread that walks the files. SIGPIPE still reaches
/// the thread whose write met the closed pipe, which a worker, writing
/// only regular files, never is.
void leave_outside_signals_to_other_threads();

/// Holds the cleanup signals back while it lives, so that a file is never
/// made without being registered for removal; they arrive when it goes. The
/// hold is the handler's own: one that comes within the section on its
/// thread is left for the section's end, so that entering and leaving take
/// no system call. A handler that runs meanwhile on another thread waits
/// for it to end before it removes the registered files, and one begun
/// while the handler runs waits for the end of the program, making nothing.
/// So too files put in place within one: those begun are all put, none
/// after.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld();
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;
};
