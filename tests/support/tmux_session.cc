/*
 * Drives a tmux server through its command line: members build a subcommand, and tmux() sends it
 * to the socket named at construction. Sending keys does not wait for the program in the pane to
 * react, so a caller types, waits for the expected text and then reads the screen. Both waits poll
 * the captured screen text.
 */
#include "support/tmux_session.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/shell.h"

bool TmuxSession::available() {
  return std::system("tmux -V >/dev/null 2>&1") == 0;
}

TmuxSession::TmuxSession(const std::string& dir, int columns, int rows)
    : rows_(rows) {
  // The process id keeps test programs running side by side apart, and the counter the sessions
  // within one process, so kill-server ends just this session's server.
  static int counter = 0;
  socket_ =
      "picnote-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  // env -i drops the caller's environment, so the shell does not depend on it; PS1 sets the "$ "
  // prompt that the wait below looks for.
  tmux("new-session -d -x " + std::to_string(columns) + " -y " +
       std::to_string(rows) + " -c " + shell_quote(dir) +
       " 'env -i PATH=/usr/bin:/bin TERM=xterm-256color HOME=/tmp PS1=\"$ \" "
       "sh'");
  // The status line would take a row from the pane, leaving 24 of 25.
  tmux("set-option -g status off");
  wait_for("$");
}

TmuxSession::~TmuxSession() {
  tmux("kill-server");
}

std::string TmuxSession::tmux(const std::string& args) {
  return command_output("tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

void TmuxSession::type(const std::string& text) {
  // With -l the word Enter arrives as five letters, not as the key.
  tmux("send-keys -l " + shell_quote(text));
}

void TmuxSession::keys(const std::string& key_names) {
  tmux("send-keys " + key_names);
}

std::vector<std::string> TmuxSession::screen() {
  std::istringstream in(tmux("capture-pane -p"));
  std::vector<std::string> rows;
  for (std::string row; std::getline(in, row);) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  // Gives exactly rows_ entries, so indexing a row works even when tmux printed nothing.
  rows.resize(static_cast<std::size_t>(rows_));
  return rows;
}

std::string TmuxSession::screen_text() {
  std::vector<std::string> rows = screen();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += '\n';
    out += rows[i];
  }
  return out;
}

std::pair<int, int> TmuxSession::cursor() {
  std::istringstream in(tmux("display-message -p '#{cursor_x} #{cursor_y}'"));
  int x = -1, y = -1;
  in >> x >> y;
  // tmux counts from 0. Without output both stay -1, and {0, 0} tells the failure from a real
  // position.
  return {x + 1, y + 1};
}

std::string TmuxSession::pane_tty() {
  std::string tty = tmux("display-message -p '#{pane_tty}'");
  while (!tty.empty() && (tty.back() == '\n' || tty.back() == ' ')) {
    tty.pop_back();
  }
  return tty;
}

std::string TmuxSession::terminal_modes() {
  std::string modes = " ";
  for (char c : command_output("stty -a -F " + pane_tty() + " 2>/dev/null")) {
    // Each separator becomes a blank, so a search for " icanon " does not match " -icanon ".
    modes += (c == '\n' || c == ';') ? ' ' : c;
  }
  return modes + " ";
}

bool TmuxSession::wait_until_gone(const std::string& text, int timeout_ms) {
  // Only the sleeps count towards the timeout: 2000 ms means up to 40 looks, plus the time tmux
  // takes.
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (screen_text().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TmuxSession::wait_for(const std::string& text, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (screen_text().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
