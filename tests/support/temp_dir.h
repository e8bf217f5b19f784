#pragma once

#include <set>
#include <string>
#include <string_view>

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The directory's path, ending in "/".
  const std::string& path() const { return path_; }
  /// path() + relative.
  std::string at(std::string_view relative) const;
  /// Writes a file (creating parent directories); returns its path.
  std::string write(std::string_view relative, std::string_view bytes) const;
  /// The whole file, or "<missing>" when it cannot be read.
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  /// The names in a directory of it, hidden ones included, sorted and joined
  /// with blanks; shows a leftover file in a failure message.
  std::string names(std::string_view relative = "") const;
  void mkdir(std::string_view relative) const;

 private:
  std::string path_;
};

/// The names in a directory by path, hidden ones included, without "." and
/// ".."; empty when it cannot be read.
std::set<std::string> directory_listing(const std::string& dir);

/// Reads a whole file by path; "<missing>" when it cannot be read.
std::string read_file(const std::string& path);
