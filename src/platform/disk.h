#pragma once

#include "platform/directories.h"
#include "platform/file_handle.h"
#include "platform/file_reader.h"
#include "platform/file_replacer.h"
#include "platform/run_writes.h"

/// The program's door to the file system, as the four roles it plays:
/// reading a file (FileReader), replacing one (FileReplacer), looking at
/// names and directories (Directories) and the run's writes (RunWrites).
/// Code that needs all of them takes a Disk; code that needs one takes that
/// role. Names are handed in as the program holds them (no display blanks)
/// and reach the file system byte for byte: "/" alone separates
/// directories, and a backslash is a byte of a name like any other. (The
/// command line's names are turned into that form as they are read:
/// typed_name_on_disk.)
///
/// The roles share the handles of open files and the report of the last
/// failure: a disk closes a file read and a file created with one close,
/// and keeps one last failure, whichever role met it.
class Disk : public FileReader,
             public FileReplacer,
             public Directories,
             public RunWrites {
 public:
  /// A disk is owned whole (a worker's disk is held as a Disk).
  virtual ~Disk() = default;

  using FileReader::close;
  using FileReader::last_error;
  using FileReader::last_error_number;
};
