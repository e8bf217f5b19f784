#pragma once

struct FileWork;

/// Reports each problem the disk kept about a file (an attribute of a
/// replaced file that could not be kept, a file that waited under --sync and
/// could not be put in place) with its line on the error output; a file
/// that was not written after all marks the file failed, the others mark it
/// warned (through the record: the run's record adds them to its totals).
/// True when one was reported.
bool report_disk_problems(FileWork& rs);

/// Puts in place the written files that still wait (--sync), then reports
/// the problems as report_disk_problems does. The run says it is done only
/// after this.
bool finish_disk_writes(FileWork& rs);
