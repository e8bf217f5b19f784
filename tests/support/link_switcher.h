#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

/// Keeps switching the symbolic link at link between two targets, each
/// switch one rename, until it is destroyed: another process's hand on a
/// name the run is to write.
class LinkSwitcher {
 public:
  LinkSwitcher(std::string link, std::string first, std::string second)
      : link_(std::move(link)) {
    const std::string spare = link_ + ".switching";
    thread_ = std::thread([this, spare, first, second] {
      for (bool one = true; !stop_; one = !one) {
        unlink(spare.c_str());
        if (symlink((one ? first : second).c_str(), spare.c_str()) != 0 ||
            rename(spare.c_str(), link_.c_str()) != 0) {
          failed_ = true;
          return;
        }
        ++switches_;
      }
    });
  }
  ~LinkSwitcher() {
    stop_ = true;
    thread_.join();
  }
  LinkSwitcher(const LinkSwitcher&) = delete;
  LinkSwitcher& operator=(const LinkSwitcher&) = delete;

  long switches() const { return switches_; }
  bool failed() const { return failed_; }

 private:
  std::string link_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::atomic<long> switches_{0};
  std::thread thread_;
};
