/*
 * Calls run_program with an argument array whose pointers are borrowed from args, so args must
 * stay unchanged meanwhile.
 */
#include "support/in_process_run.h"

#include "run/driver.h"

int run_picnote(const std::vector<std::string>& args, Console& con, Disk& disk,
                Allocate allocate) {
  std::vector<const char*> argv{"picnote"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return run_program(static_cast<int>(argv.size()), argv.data(), con, disk,
                     allocate);
}
