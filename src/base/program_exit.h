#pragma once

#include <cerrno>

/// Thrown where the program must end at once (a failed write, a buffer that
/// cannot be allocated); the driver turns it into the exit status.
struct ProgramExit {
  int status;
  /// The system's number for the failure of the write that ended the run
  /// (errno), 0 when none was given: the line of a quiet run names it.
  int error = 0;

  /// A write that ended the run for want of room, or one that fell short
  /// without a reason from the system.
  bool out_of_room() const {
    return error == 0 || error == ENOSPC || error == EDQUOT;
  }
};
