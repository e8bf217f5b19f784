#pragma once

#include <map>
#include <string>

/// Everything under dir (which ends in "/"), by its path relative to dir:
/// a file's bytes, "<directory>" for a directory and "<link to TARGET>" for a
/// symbolic link, which is not followed. Two snapshots are equal when the
/// trees hold exactly the same entries.
std::map<std::string, std::string> tree_snapshot(const std::string& dir);

/// The same with each file's bytes shown as hex, for failure messages that
/// show which file differs.
std::string describe_tree(const std::map<std::string, std::string>& tree);
