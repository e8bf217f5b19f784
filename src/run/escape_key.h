#pragma once

struct FileWork;

/// Takes one waiting key, if any, between two files; Esc ends the run
/// (true). Records are written for a script, which types no keys, so they
/// are never stopped so. The pager's `q` ended the display of every file:
/// true, and nothing said.
bool check_for_escape(FileWork& rs);
