#pragma once

#include <string>

/// Standard output of a shell command.
std::string command_output(const std::string& command);
/// What a shell command printed on standard output (its error output
/// dropped) and its exit status (-1 when it did not exit normally).
struct CommandResult {
  int status = -1;
  std::string text;
};
CommandResult capture_command(const std::string& command);
/// True when a program of that name is on the PATH.
bool have_tool(const std::string& name);
/// Quotes text for sh.
std::string shell_quote(const std::string& text);
