#pragma once

/// Thrown where the program must end at once (a failed write, a buffer that
/// cannot be allocated); the driver turns it into the exit status.
struct ProgramExit {
  int status;
};
