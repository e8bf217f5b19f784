#pragma once

#include <string>
#include <vector>

#include "run/driver.h"

/// Runs the whole program in-process with "picnote" as argv[0] and args
/// after it; returns the exit status.
int run_picnote(const std::vector<std::string>& args, Console& con, Disk& disk,
                Allocate allocate = std::malloc);
