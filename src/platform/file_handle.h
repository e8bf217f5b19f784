#pragma once

#include <cstdint>

/// A handle of a file open on a disk, whether for reading or being written;
/// -1 when an open failed.
using Handle = std::int16_t;
