#!/usr/bin/env bash
# Where picnote --in-place stands against the limit of the machine, in three
# parts, each line marked "goal met" or "goal missed":
#
#   calls  the system calls a file of `picnote -j 1 /c --in-place` over
#          small GIFs (strace -f -c), grouped, and the stat-family calls
#          among them: the whole run divided by the files, and what each
#          file adds (the run over all the files less the same run over
#          one, shared among the others), on which the goals are judged;
#   floor  `picnote -j 0 /c --in-place` over one folder of 20,000 small GIFs
#          and over 40 folders of 500, against the least atomic replace
#          (read the file, write a temporary beside it, rename it over the
#          file; a small C program compiled here) run by min(cores, 8)
#          processes side by side over the same files: on the disk that
#          holds $BENCH_DIR and on a tmpfs, where -j 1 is timed as well;
#   sync   `picnote /c --in-place --sync` (default workers) against the
#          same run without --sync, on the disk.
#
# A measurement, not a test: it exits 0 whether the goals are met or not.
# To run by hand:
#
#   bench/in_place_limits.sh [--quick] [path/to/picnote]
#
# The binary defaults to build-bench/picnote, built in release mode. The
# test files are made afresh in a temporary folder of $BENCH_DIR (default
# /tmp/picnote-bench) and of $LIMITS_TMPFS (default /dev/shm; "none" leaves
# the tmpfs out) and removed at the end; every timed run starts from fresh
# copies, made (and brought to the disk with sync) untimed. The commands
# compared are run in turn, A B A B ..., one warm-up round first, so that a
# drift of the machine's speed touches both; each ratio is the median of the
# round-by-round ratios (which the goal is judged on), with their least and
# greatest and the ratio of the least times beside it, and the load average
# before and after. Check lines after each part say that every file was
# replaced (by picnote: holds the new comment; by the floor: a new inode,
# the same bytes) and that no temporary was left.
#
# Knobs: RUNS (timed rounds, 5), LIMITS_FILES (GIFs of each set of the floor
# part, 20000), LIMITS_FOLDERS (the folders of the tree set, 40),
# LIMITS_SMALL (GIFs of the calls and sync parts, 2000), LIMITS_JOBS (the
# floor's processes, min(cores, 8)), LIMITS_PARTS ("calls floor sync").
# --quick: a smoke run over few files (2000, 4 folders, 200; RUNS 1), whose
# figures say little.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quick=no
if [ "${1:-}" = --quick ]; then
  quick=yes
  shift
fi
picnote=${1:-}
own_files_only=yes
if [ $quick = yes ]; then runs=${RUNS:-1}; else runs=${RUNS:-5}; fi
RUNS=$runs
# shellcheck source=bench/common.sh
. "$here/common.sh"
need python3 "apt-get install python3"
need cc "apt-get install gcc"
need strace "apt-get install strace"
[ -x /usr/bin/time ] || die "needs /usr/bin/time (apt-get install time)"

if [ $quick = yes ]; then
  files=${LIMITS_FILES:-2000} folders=${LIMITS_FOLDERS:-4} small_count=${LIMITS_SMALL:-200}
else
  files=${LIMITS_FILES:-20000} folders=${LIMITS_FOLDERS:-40} small_count=${LIMITS_SMALL:-2000}
fi
((files % folders == 0)) || die "LIMITS_FILES must be a multiple of LIMITS_FOLDERS"
per_folder=$((files / folders))
parts=${LIMITS_PARTS:-calls floor sync}
cores=$(nproc)
jobs=${LIMITS_JOBS:-$((cores < 8 ? cores : 8))}
tmpfs=${LIMITS_TMPFS:-/dev/shm}

calls_goal=14 stats_goal=3 floor_goal=1.15 sync_goal=1.5
speedup_goal=$(awk -v j="$jobs" 'BEGIN { printf "%.2f", 0.4 * j }')
caption='Limits benchmark note'

q() { printf %q "$1"; }
fs_type() { df -PT "$1" | awk 'NR == 2 { print $2 }'; }
room_kib() { df -Pk "$1" | awk 'NR == 2 { print $4 }'; }

# A small file takes a block of the disk or a page of a tmpfs (4 KiB) and an
# inode: the sets are made once and copied afresh for each run.
need_kib=$((2 * (2 * files + small_count) * 5))
disk_top=$(mktemp -d "$work/picnote-limits.XXXXXX")
shm_top=
cleanup() { rm -rf "$disk_top" ${shm_top:+"$shm_top"}; }
trap cleanup EXIT
[ "$(room_kib "$disk_top")" -gt "$need_kib" ] ||
  die "$work has $(room_kib "$disk_top") KiB free; the sets need about $need_kib"
if [ "$tmpfs" != none ] && [[ " $parts " == *" floor "* ]]; then
  if [ "$(stat -f -c %T "$tmpfs" 2>/dev/null)" != tmpfs ]; then
    echo "note: $tmpfs is no tmpfs; the tmpfs runs are left out"
  elif [ "$(room_kib "$tmpfs")" -le $((need_kib * 2)) ]; then
    echo "note: $tmpfs has $(room_kib "$tmpfs") KiB free, too little; the tmpfs runs are left out"
  else
    shm_top=$(mktemp -d "$tmpfs/picnote-limits.XXXXXX")
  fi
fi

# -------------------------------------------------------------- the files

# Five kinds from the repository's corpus, each given a comment by gifsicle:
# 300 to 928 bytes. Every run gives them a new one, so every file is
# replaced.
kinds=$disk_top/kinds && mkdir -p "$kinds"
k=0
for name in treescap treescap-interlaced gifgrid x-trans PyBanner048; do
  gifsicle --comment "Sample $name" "$repo/tests/data/corpus/$name.gif" -o "$kinds/$k.gif"
  k=$((k + 1))
done

# ------------------------------------------------------------- the floor

# The least atomic replace of a file: read it, write its bytes to a new
# temporary beside it, rename that over it. The files are listed first, then
# shared among the processes, each taking every JOBS-th of the listing.
floor_src=$disk_top/replace_floor.c
floor=$disk_top/replace_floor
cat >"$floor_src" <<'C'
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static char **paths;
static size_t path_count, path_room;

static void add_path(const char *path) {
  if (path_count == path_room) {
    path_room = path_room ? 2 * path_room : 1024;
    paths = realloc(paths, path_room * sizeof *paths);
    if (!paths) exit(2);
  }
  paths[path_count++] = strdup(path);
}

/* Every regular file under dir whose name does not start with a dot. */
static void list_files(const char *dir) {
  DIR *d = opendir(dir);
  if (!d) { perror(dir); exit(2); }
  struct dirent *entry;
  char path[PATH_MAX];
  while ((entry = readdir(d))) {
    if (entry->d_name[0] == '.') continue;
    snprintf(path, sizeof path, "%s/%s", dir, entry->d_name);
    if (entry->d_type == DT_DIR) list_files(path);
    else if (entry->d_type == DT_REG) add_path(path);
  }
  closedir(d);
}

static int replace(const char *path, char *buf, size_t room) {
  int in = open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  size_t size = 0;
  ssize_t got;
  while ((got = read(in, buf + size, room - size)) > 0) size += (size_t)got;
  close(in);
  if (got < 0 || size == room) return -1;
  const char *slash = strrchr(path, '/');
  char temp[PATH_MAX];
  snprintf(temp, sizeof temp, "%.*s/.%s.floor", (int)(slash - path), path, slash + 1);
  int out = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t put = write(out, buf + done, size - done);
    if (put < 0) { close(out); return -1; }
    done += (size_t)put;
  }
  if (close(out) != 0) return -1;
  return rename(temp, path);
}

int main(int argc, char **argv) {
  if (argc < 3) { fprintf(stderr, "usage: replace_floor JOBS DIR...\n"); return 2; }
  int jobs = atoi(argv[1]);
  for (int i = 2; i < argc; i++) list_files(argv[i]);
  for (int job = 0; job < jobs; job++) {
    pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid > 0) continue;
    size_t room = 1 << 20;
    char *buf = malloc(room);
    for (size_t i = (size_t)job; i < path_count; i += (size_t)jobs)
      if (replace(paths[i], buf, room) != 0) { perror(paths[i]); _exit(1); }
    _exit(0);
  }
  int status, failed = 0;
  while (wait(&status) > 0) failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  return failed;
}
C
cc -O2 -Wall -o "$floor" "$floor_src" || die "cannot compile $floor_src"

# ---------------------------------------------------------------- timing

# compare PREPARE NAME=COMMAND...: the COMMANDs (shell text) in turn, A B A B
# ..., one warm-up round and then $runs timed ones; the shell text PREPARE
# runs before each run, untimed. Each timed run's "WALL CPU" (milliseconds,
# CPU = user + system of all the run's processes) is added to $top/t.NAME.
compare() {
  local prepare=$1 round pair start end cpu
  shift
  for pair; do : >"$top/t.${pair%%=*}"; done
  load_before=$(load)
  for ((round = 0; round <= runs; round++)); do
    for pair; do
      sh -c "$prepare"
      start=$(date +%s%N)
      /usr/bin/time -o "$top/cpu" -f '%U %S' sh -c "${pair#*=}" >/dev/null 2>&1 || true
      end=$(date +%s%N)
      cpu=$(awk 'END { printf "%.1f", ($1 + $2) * 1000 }' "$top/cpu")
      ((round == 0)) || echo "$(((end - start) / 1000)) $cpu" >>"$top/t.${pair%%=*}"
    done
  done
  load_after=$(load)
}

# load: the machine's load average over the last minute.
load() { cut -d' ' -f1 /proc/loadavg; }

# load_note: the load average before and after the last compare, which says
# how busy the machine was while it ran.
load_note() { echo "  load average: $load_before before the rounds, $load_after after"; }

# times NAME: "WALL CPU LEAST", the median wall and CPU times of NAME's runs
# and the least wall time, in milliseconds.
times_of() {
  sort -n "$top/t.$1" | awk '{ w[NR] = $1 / 1000 } END { printf "%.1f ", w[int((NR + 1) / 2)] }'
  sort -n -k2 "$top/t.$1" | awk '{ c[NR] = $2 } END { printf "%.1f ", c[int((NR + 1) / 2)] }'
  sort -n "$top/t.$1" | awk 'NR == 1 { printf "%.1f\n", $1 / 1000 }'
}

# ratios A B: "MEDIAN LEAST GREATEST BEST" of the wall times of A over B:
# the median, least and greatest of the round-by-round ratios, and the ratio
# of the least times (which the other users of a busy machine disturb
# least), to two places.
ratios() {
  local best_a best_b
  best_a=$(sort -n "$top/t.$1" | head -1 | cut -d' ' -f1)
  best_b=$(sort -n "$top/t.$2" | head -1 | cut -d' ' -f1)
  paste -d' ' "$top/t.$1" "$top/t.$2" | awk '{ print $1 / $3 }' | sort -g |
    awk -v best="$(awk -v a="$best_a" -v b="$best_b" 'BEGIN { print a / b }')" \
      '{ r[NR] = $1 } END { printf "%.2f %.2f %.2f %.2f\n", r[int((NR + 1) / 2)], r[1], r[NR], best }'
}

# timing_row LABEL NAME FILES: the median times of NAME's runs, its least
# wall time, and the CPU time a file.
timing_row() {
  local wall cpu least
  read -r wall cpu least <<<"$(times_of "$2")"
  printf '%-40s %8s ms wall, least %8s, %8s ms cpu, %6s us cpu a file\n' "$1" "$wall" "$least" "$cpu" \
    "$(awk -v c="$cpu" -v n="$3" 'BEGIN { printf "%.1f", c * 1000 / n }')"
}

# goal_line TEXT: prints TEXT, a line judged against a goal, and keeps it
# (after the heading $section) for the summary at the end.
goal_line() {
  echo "$1"
  printf '  %s: %s\n' "$section" "$(tr -s ' ' <<<"$1")" >>"$disk_top/goals"
}

# label TEXT: TEXT padded to the width of the ratio lines' labels.
label() { printf '%-30s' "$1"; }

# verdict MET: "goal met" when MET is 1, else "goal missed".
verdict() { if [ "$1" = 1 ]; then echo "goal met"; else echo "goal missed"; fi; }

# spread "MEDIAN LEAST GREATEST BEST": the median and its range, and the
# ratio of the least times, for the notes.
spread() {
  local median least greatest best
  read -r median least greatest best <<<"$1"
  echo "$median ($least-$greatest over $runs rounds; least times $best)"
}

# fresh COPY: shell text that makes COPY a fresh copy of COPY.master and
# brings it to the disk.
fresh() { echo "rm -rf $(q "$1") && cp -r $(q "$1.master") $(q "$1") && sync"; }

# in_dir DIR COMMAND...: shell text that runs COMMAND in DIR.
in_dir() {
  local dir=$1 words='' arg
  shift
  for arg; do words+=" $(q "$arg")"; done
  echo "cd $(q "$dir") && exec$words"
}

# check_set DIR PATTERN RECURSE: how many files under DIR hold the caption
# after the last run, and whether any temporary is left.
check_set() {
  local dir=$1 pattern=$2 recurse=$3 held
  # shellcheck disable=SC2086 # -r or no word
  held=$(cd "$dir" && { "$picnote" -q /f $recurse "$pattern" "$caption" || true; } | wc -l)
  echo "  check: $held of $(find "$dir" -name '*.gif' | wc -l) files hold the caption;" \
    "$(find "$dir" -name '.*' -type f | wc -l) hidden files left"
}

# inodes DIR: each GIF under DIR with its inode number, sorted by name.
inodes() { find "$1" -name '*.gif' -printf '%P %i\n' | sort; }

# contents DIR: one checksum of the names and bytes of the GIFs under DIR.
contents() { (cd "$1" && find . -name '*.gif' -print0 | sort -z | xargs -0 md5sum | md5sum); }

# check_floor DIR COMMAND: that the floor (shell text COMMAND) replaced every
# GIF of a fresh copy DIR with a new file of the same bytes and left no
# temporary.
check_floor() {
  local dir=$1 status=0 replaced same
  sh -c "$(fresh "$dir")"
  inodes "$dir" >"$top/inodes.before"
  contents "$dir" >"$top/sum.before"
  sh -c "$2" || status=$?
  replaced=$(join "$top/inodes.before" <(inodes "$dir") | awk '$2 != $3' | wc -l)
  same=differ
  [ "$(contents "$dir")" != "$(cat "$top/sum.before")" ] || same="are the same"
  echo "  check: the floor (status $status) replaced $replaced of $(wc -l <"$top/inodes.before") files, whose bytes $same;" \
    "$(find "$dir" -name '.*' -type f | wc -l) hidden files left"
}

printf 'machine: %s cores, %s; load average %s; picnote %s\n' "$cores" \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)" "$picnote"
disk_fs=$(fs_type "$disk_top")
printf 'disk: %s is on %s (%s)\n' "$work" "$disk_fs" "$(df -P "$disk_top" | awk 'NR == 2 { print $1 }')"
[ "$disk_fs" != tmpfs ] ||
  echo "note: $work is on a tmpfs: its figures are no disk's (set BENCH_DIR to a folder on a disk)"

# ------------------------------------------------------- part 1: the calls

# calls_and_stats FILE: the calls and the stat-family calls of a strace -c
# summary, as "CALLS STATS".
calls_and_stats() {
  awk 'NF >= 5 && $4 ~ /^[0-9]+$/ && $NF != "total" {
         total += $4
         if ($NF ~ /^(stat|lstat|fstat|newfstatat|statx|fstatat|fstatat64|stat64|lstat64|fstat64)$/) stats += $4
       }
       END { print total + 0, stats + 0 }' "$1"
}

calls_part() {
  local top=$disk_top dir=$disk_top/calls one=$disk_top/calls-one
  make_set "$dir" 1 "$small_count"
  make_set "$one" 1 1
  echo
  echo "== system calls a file: picnote -j 1 /c --in-place over $small_count small GIFs (strace -f -c, the whole run / files)"
  (cd "$dir" && strace -f -c -o "$top/strace" "$picnote" -j 1 /c --in-place '*.gif' \
    --comment "$caption" >/dev/null 2>&1) || true
  # The same run over one file: what the run makes once whatever the
  # number of files (the program's start, the folder's listing, the end).
  (cd "$one" && strace -f -c -o "$top/strace-one" "$picnote" -j 1 /c --in-place '*.gif' \
    --comment "$caption" >/dev/null 2>&1) || true
  # Each call into its group; the stat family is every call that stats a
  # name or a descriptor. fcntl is no lock of itself (F_DUPFD too), so it
  # stays among the others, which are named.
  local counts
  counts=$(awk -v files="$small_count" -v calls_goal=$calls_goal -v stats_goal=$stats_goal '
    function group(name) {
      if (name ~ /^(stat|lstat|fstat|newfstatat|statx|fstatat|fstatat64|stat64|lstat64|fstat64)$/) return "stats"
      if (name ~ /^(open|openat|openat2|creat)$/) return "opens"
      if (name ~ /^(close|close_range)$/) return "closes"
      if (name ~ /^(read|pread64|readv|preadv|preadv2)$/) return "reads"
      if (name ~ /^(write|pwrite64|writev|pwritev|pwritev2)$/) return "writes"
      if (name ~ /^rt_sigprocmask$/) return "signal mask changes"
      if (name ~ /^(rename|renameat|renameat2|link|linkat|unlink|unlinkat)$/) return "renames/links"
      if (name ~ /^flock$/) return "locks"
      if (name ~ /xattr$/) return "xattrs"
      return "other"
    }
    NF >= 5 && $4 ~ /^[0-9]+$/ && $NF != "total" {
      g = group($NF)
      sum[g] += $4
      total += $4
      if ($4 / files >= 0.05)
        detail[g] = detail[g] sprintf("%s%s %.2f", detail[g] == "" ? "" : ", ", $NF, $4 / files)
      else
        rest[g] += $4
    }
    END {
      split("stats,opens,closes,reads,writes,signal mask changes,renames/links,locks,xattrs,other", order, ",")
      for (i = 1; i <= 10; i++) {
        g = order[i]
        if (rest[g] > 0)
          detail[g] = detail[g] sprintf("%sthe rest %.2f", detail[g] == "" ? "" : ", ", rest[g] / files)
        printf "  %-20s %6.2f  %s\n", g, sum[g] / files, detail[g] == "" ? "" : "(" detail[g] ")"
      }
      a = total / files; s = sum["stats"] / files
      # A run that made no calls at all did not run: no goal is met by it.
      ran = total > 0
      printf "whole run / files: %.2f calls, %.2f stats\n", a, s
    }' "$top/strace")
  # What each file adds: the run over all the files less the run over one,
  # shared among the files beyond the first. The goals are judged on it.
  local all_calls all_stats one_calls one_stats
  read -r all_calls all_stats < <(calls_and_stats "$top/strace")
  read -r one_calls one_stats < <(calls_and_stats "$top/strace-one")
  counts+=$'\n'$(awk -v n="$small_count" -v ac="$all_calls" -v as="$all_stats" \
    -v oc="$one_calls" -v os="$one_stats" -v calls_goal=$calls_goal -v stats_goal=$stats_goal '
    BEGIN {
      # Judged as printed, to the hundredth: the listing of a larger folder
      # and the heap growing with the run add a few calls over thousands of
      # files, not a call a file.
      c = sprintf("%.2f", (ac - oc) / (n - 1)) + 0
      s = sprintf("%.2f", (as - os) / (n - 1)) + 0
      # A run that made no calls at all did not run: no goal is met by it.
      ran = ac > 0 && oc > 0
      printf "the run itself, once (a run over one file less its file): %d calls, %d stats\n", oc - c, os - s
      printf "calls a file:  %6.2f   (goal: at most %d) goal %s\n", c, calls_goal, ran && c <= calls_goal ? "met" : "missed"
      printf "stats a file:  %6.2f   (goal: at most %d) goal %s\n", s, stats_goal, ran && s <= stats_goal ? "met" : "missed"
    }')
  section="system calls, -j 1, $small_count files"
  local counted
  while IFS= read -r counted; do
    if [[ "$counted" == *"(goal: "* ]]; then goal_line "$counted"; else echo "$counted"; fi
  done <<<"$counts"
  check_set "$dir" '*.gif' ""
  rm -rf "$dir" "$one"
}

# ------------------------------------------------------- part 2: the floor

# floor_set TOP SET LABEL GOAL WITH_J1: on the set (flat or tree) under TOP,
# the floor against picnote -j 0 (and -j 1 when WITH_J1 is yes), and the
# ratio picnote/floor against GOAL ("-" for none).
floor_set() {
  local top=$1 set=$2 where=$3 goal=$4 with_j1=$5
  local run=$top/$set pattern recurse=
  if [ "$set" = flat ]; then
    pattern='*.gif'
  else
    pattern='*.gif' recurse=-r
  fi
  local pic0 pic1 floor_run floor_one
  floor_run=$(in_dir "$run" "$floor" "$jobs" .)
  floor_one=$(in_dir "$run" "$floor" 1 .)
  pic0=$(in_dir "$run" "$picnote" -j 0 /c $recurse --in-place "$pattern" --comment "$caption")
  pic1=$(in_dir "$run" "$picnote" -j 1 /c $recurse --in-place "$pattern" --comment "$caption")
  section="$where"
  echo
  echo "== $where, $(fs_type "$top") ($runs rounds: median wall time, median CPU time)"
  if [ "$with_j1" = yes ]; then
    compare "$(fresh "$run")" floor="$floor_run" pic0="$pic0" floor1="$floor_one" pic1="$pic1"
  else
    compare "$(fresh "$run")" floor="$floor_run" pic0="$pic0" floor1="$floor_one"
  fi
  timing_row "least atomic replace, $jobs processes" floor "$files"
  timing_row "least atomic replace, 1 process" floor1 "$files"
  timing_row "picnote -j 0 /c ${recurse:+$recurse }--in-place" pic0 "$files"
  [ "$with_j1" = no ] || timing_row "picnote -j 1 /c ${recurse:+$recurse }--in-place" pic1 "$files"
  local r
  r=$(ratios pic0 floor)
  if [ "$goal" = - ]; then
    echo "$(label "ratio picnote -j 0/floor:") $(spread "$r")"
  else
    goal_line "$(label "ratio picnote -j 0/floor:") $(spread "$r")   (goal: at most $goal) $(verdict "$(awk -v r="${r%% *}" -v g="$goal" 'BEGIN { print (r <= g) }')")"
  fi
  # What running side by side gains the floor itself: how far the file
  # system lets processes replace files at once.
  echo "$(label "floor's speed-up, $jobs over 1:") $(spread "$(ratios floor1 floor)")"
  if [ "$with_j1" = yes ]; then
    echo "$(label "ratio picnote -j 1/floor, 1:") $(spread "$(ratios pic1 floor1)")   (one file at a time against one file at a time)"
    # The speed-up is -j 1's time over -j 0's.
    r=$(ratios pic1 pic0)
    goal_line "$(label "speed-up -j 0 over -j 1:") $(spread "$r")   (goal: at least $speedup_goal, 0.4 x $jobs) $(verdict "$(awk -v r="${r%% *}" -v g="$speedup_goal" 'BEGIN { print (r >= g) }')")"
  fi
  load_note
  check_floor "$run" "$floor_run"
  sh -c "$(fresh "$run")"
  sh -c "$pic0" >/dev/null 2>&1 || true
  check_set "$run" "$pattern" "$recurse"
  rm -rf "$run"
}

floor_part() {
  local top label
  for top in "$disk_top" ${shm_top:+"$shm_top"}; do
    make_set "$top/flat.master" 1 "$files"
    make_set "$top/tree.master" "$folders" "$per_folder"
    if [ "$top" = "$disk_top" ]; then label=disk; else label=tmpfs; fi
    if [ $label = disk ]; then
      floor_set "$top" flat "in place on the $label, one folder of $files small GIFs" $floor_goal no
      floor_set "$top" tree "in place on the $label, $folders folders of $per_folder small GIFs" $floor_goal no
    else
      floor_set "$top" flat "in place on the $label, one folder of $files small GIFs" - yes
      floor_set "$top" tree "in place on the $label, $folders folders of $per_folder small GIFs" - yes
    fi
    rm -rf "$top/flat.master" "$top/tree.master"
  done
}

# -------------------------------------------------------- part 3: --sync

sync_part() {
  local top=$disk_top run=$disk_top/sync
  make_set "$run.master" 1 "$small_count"
  local plain synced
  plain=$(in_dir "$run" "$picnote" /c --in-place '*.gif' --comment "$caption")
  synced=$(in_dir "$run" "$picnote" /c --in-place '*.gif' --comment "$caption" --sync)
  section="--sync on the disk, $small_count files"
  echo
  echo "== --sync on the disk ($disk_fs), $small_count small GIFs, default workers ($runs rounds)"
  compare "$(fresh "$run")" synced="$synced" plain="$plain"
  timing_row "picnote /c --in-place --sync" synced "$small_count"
  timing_row "picnote /c --in-place" plain "$small_count"
  local r
  r=$(ratios synced plain)
  goal_line "$(label "ratio --sync/without:") $(spread "$r")   (goal: at most $sync_goal) $(verdict "$(awk -v r="${r%% *}" -v g="$sync_goal" 'BEGIN { print (r <= g) }')")"
  load_note
  sh -c "$(fresh "$run")"
  local flushes
  flushes=$( (cd "$run" && strace -f -c -e trace=fsync,fdatasync,syncfs,sync_file_range \
    "$picnote" /c --in-place '*.gif' --comment "$caption" --sync 2>&1 >/dev/null) |
    awk '$NF ~ /^(fsync|fdatasync|syncfs|sync_file_range)$/ { printf "%s %s, ", $NF, $4 }')
  echo "  check: the flushes of one --sync run: ${flushes%, }"
  check_set "$run" '*.gif' ""
  rm -rf "$run" "$run.master"
}

for part in $parts; do
  case $part in
    calls) calls_part ;;
    floor) floor_part ;;
    sync) sync_part ;;
    *) die "unknown part $part (calls, floor, sync)" ;;
  esac
done
echo
if [ -s "$disk_top/goals" ]; then
  echo "== the goals ($(grep -c 'goal met' "$disk_top/goals" || true) met, $(grep -c 'goal missed' "$disk_top/goals" || true) missed)"
  cat "$disk_top/goals"
fi
printf 'load average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
