#pragma once

struct RunState;

/// Gathers one comment extension, then shows it a page at a time (display)
/// or writes it with a closing 0x1A to the text file named by dest_file
/// (extract); notes a text cut at the 4000-byte limit.
void get_comments(RunState& rs);
