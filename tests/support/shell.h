#pragma once

#include <string>

/// Standard output of a shell command.
std::string command_output(const std::string& command);
/// True when a program of that name is on the PATH.
bool have_tool(const std::string& name);
/// Quotes text for sh.
std::string shell_quote(const std::string& text);
