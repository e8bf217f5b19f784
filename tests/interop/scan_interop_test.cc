// The scan commands on real GIF files, checked against other programs'
// reading of the same files: gifsicle --info (comments, sizes, colour
// tables, interlace) and giftext (the comment bytes it dumps).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/real_disk.h"
#include "support/corpus.h"
#include "support/scan_run.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// Undoes gifsicle's escapes: \\, \n, \r, \t and three octal digits.
std::string unescape_gifsicle(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    if (next == 'n') {
      out += '\n';
    } else if (next == 'r') {
      out += '\r';
    } else if (next == 't') {
      out += '\t';
    } else if (next >= '0' && next <= '7' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i, 3), nullptr, 8));
      i += 2;
    } else {
      out += next;
    }
  }
  return out;
}

/// What gifsicle --info says about a file.
struct GifsicleInfo {
  unsigned width = 0, height = 0;
  int global_colours = 0;             // 0 when it shows no global table
  std::vector<std::string> comments;  // in file order, unescaped
  bool any_interlaced = false;        // some image is interlaced
};

GifsicleInfo ask_gifsicle(const std::string& path) {
  GifsicleInfo info;
  static const std::regex screen(R"(^  logical screen (\d+)x(\d+))");
  static const std::regex table(R"(^  global color table \[(\d+)\])");
  static const std::regex image(R"(^  \+ image #\d+ \d+x\d+( interlaced)?)");
  static const std::regex comment(R"(^ *(end )?comment (.*)$)");
  // gifsicle lists a comment under the image it stands before, and the
  // comments after the last image ("end comment") ahead of the images.
  std::vector<std::string> end_comments;
  for (const std::string& line : lines_of(command_output(
           "gifsicle --info " + shell_quote(path) + " 2>/dev/null"))) {
    std::smatch m;
    if (std::regex_search(line, m, screen)) {
      info.width = static_cast<unsigned>(std::stoul(m[1]));
      info.height = static_cast<unsigned>(std::stoul(m[2]));
    } else if (std::regex_search(line, m, table)) {
      info.global_colours = std::stoi(m[1]);
    } else if (std::regex_search(line, m, image)) {
      if (m[1].matched) info.any_interlaced = true;
    } else if (std::regex_search(line, m, comment)) {
      if (m[1].matched) {
        end_comments.push_back(unescape_gifsicle(m[2]));
        continue;
      }
      info.comments.push_back(unescape_gifsicle(m[2]));
    }
  }
  info.comments.insert(info.comments.end(), end_comments.begin(),
                       end_comments.end());
  return info;
}

/// The rows giftext dumps for a file's last comment extension: 16 bytes a
/// row, bytes outside printable ASCII shown as blanks (it leaves out a last
/// row of fewer than 16 bytes).
std::vector<std::string> giftext_last_comment_rows(const std::string& path) {
  std::vector<std::string> rows;
  bool in_comment = false;
  static const std::regex row(R"(^[0-9a-f]{5}:.{52}(.{16}) $)");
  for (const std::string& line : lines_of(
           command_output("giftext " + shell_quote(path) + " 2>/dev/null"))) {
    if (line.rfind("GIF89 comment", 0) == 0) {
      rows.clear();
      in_comment = true;
      continue;
    }
    std::smatch m;
    if (in_comment && std::regex_match(line, m, row)) {
      rows.push_back(m[1]);
    } else if (in_comment && !line.empty()) {
      in_comment = false;
    }
  }
  return rows;
}

std::string as_giftext_shows(const std::string& bytes) {
  std::string shown = bytes;
  for (char& c : shown) {
    if (c < 0x20 || c > 0x7e) c = ' ';
  }
  return shown;
}

std::string header_of(const std::string& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  return bytes;
}

/// A word of the comment that the find command can be asked for.
std::string word_of(const std::string& comment) {
  static const std::regex word("[A-Za-z0-9]{3,40}");
  std::smatch m;
  return std::regex_search(comment, m, word) ? m[0].str() : "";
}

/// Runs /e, /i and /f on a copy of path and checks each against the other
/// programs' reading of it.
void check_scan_commands(const std::string& path) {
  SCOPED_TRACE(path);
  TempDir dir;
  std::filesystem::copy_file(path, dir.at("f.gif"));
  const std::string gif = dir.at("f.gif");
  const GifsicleInfo info = ask_gifsicle(gif);
  const std::string header = header_of(gif, 13);
  const std::string version = header.substr(3, 3);
  // giftext refuses a file that ends before its trailer (the corpus holds no
  // other fault); the scan's status says so wherever its walk meets the end.
  const bool ends_early =
      std::system(
          ("giftext " + shell_quote(gif) + " >/dev/null 2>&1").c_str()) != 0;
  RealDisk disk;

  ScreenConsole extract;
  ASSERT_EQ(run_picnote({"/e", gif}, extract, disk), ends_early ? 2 : 0);
  if (info.comments.empty()) {
    EXPECT_FALSE(dir.exists("f.TXT"));
  } else {
    const std::string text = dir.read("f.TXT");
    EXPECT_EQ(text, info.comments.back() + "\x1a");
    const std::string shown = as_giftext_shows(text);
    for (const std::string& row : giftext_last_comment_rows(gif)) {
      EXPECT_NE(shown.find(row), std::string::npos) << "giftext row " << row;
    }
  }

  ScreenConsole list;
  ASSERT_EQ(run_picnote({"/i", gif}, list, disk), ends_early ? 2 : 0);
  const auto packed = static_cast<unsigned char>(header[10]);
  const int colours = 1 << ((packed & 7) + 1);
  if (info.global_colours != 0) {
    EXPECT_EQ(colours, info.global_colours);
  }
  std::string entry =
      "\n        " + version + " - " + std::to_string(info.width) + " X " +
      std::to_string(info.height) + ", " + std::to_string(colours) +
      " colors " + (info.any_interlaced ? "" : "non") + "interlaced " +
      (info.comments.empty() ? "" : "with Comments") + "\n";
  EXPECT_NE(list.transcript().find(entry), std::string::npos)
      << list.transcript() << "\nwanted:" << entry;

  if (info.comments.empty()) return;
  const std::string word = word_of(info.comments.back());
  if (word.empty()) return;
  ScreenConsole find;
  ASSERT_EQ(run_picnote({"/f", gif, word}, find, disk), ends_early ? 2 : 0);
  EXPECT_NE(find.transcript().find("Found in : " + gif), std::string::npos)
      << word;
  EXPECT_NE(find.transcript().find("Found in 1 of 1 files."),
            std::string::npos);
}

bool skip_without_tools(std::initializer_list<const char*> tools,
                        std::string& missing) {
  for (const char* tool : tools) {
    if (!have_tool(tool)) {
      missing = tool;
      return true;
    }
  }
  return false;
}

TEST(ScanInterop, CorpusFiles) {
  std::string missing;
  if (skip_without_tools({"gifsicle", "giftext"}, missing)) {
    GTEST_SKIP() << missing << " is not installed";
  }
  const std::vector<std::string> files = corpus_files();
  ASSERT_FALSE(files.empty()) << "no GIF files in " PICNOTE_CORPUS_DIR;
  for (const std::string& file : files) check_scan_commands(file);
}

struct MadeGif {
  const char* name;
  std::string convert_args;  // before the output name
  std::string comment;
};

TEST(ScanInterop, FilesMadeByImageMagick) {
  std::string missing;
  if (skip_without_tools({"convert", "gifsicle", "giftext"}, missing)) {
    GTEST_SKIP() << missing << " is not installed";
  }
  const std::vector<MadeGif> made = {
      {"plain", "-size 16x9 xc:blue", "Made by ImageMagick for picnote"},
      {"interlaced", "-size 300x200 gradient:red-blue -interlace GIF",
       "first line\nsecond line\twith a tab"},
      {"animated", "-size 10x10 xc:red xc:blue -loop 0", "two frames"},
      {"long", "-size 640x480 xc:green",
       std::string(600, 'L') + " tail words at the end"},
  };
  TempDir dir;
  for (const MadeGif& m : made) {
    const std::string path = dir.at(std::string(m.name) + ".gif");
    const std::string command = "convert " + m.convert_args + " -set comment " +
                                shell_quote(m.comment) + " " +
                                shell_quote(path) + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    SCOPED_TRACE(m.name);
    ASSERT_FALSE(ask_gifsicle(path).comments.empty());
    EXPECT_EQ(ask_gifsicle(path).comments.back(), m.comment);
    check_scan_commands(path);
  }
}

}  // namespace
