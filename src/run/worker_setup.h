#pragma once

#include <functional>
#include <memory>

#include "platform/disk.h"

class RoutedConsole;

/// Makes the disk that one worker reads and writes its files through.
using DiskMaker = std::function<std::unique_ptr<Disk>()>;

/// What the program gives a run so that it can visit files on workers: the
/// console the run's own is routed through, and a disk for each worker.
struct WorkerSetup {
  RoutedConsole* console = nullptr;
  DiskMaker make_disk;
  /// Standard output is a terminal: the run stays on one thread unless -j
  /// asks otherwise.
  bool output_is_terminal = true;
};
