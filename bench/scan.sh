#!/usr/bin/env bash
# Benchmarks of the scan commands (info and find) on one large GIF and on
# many small ones, side by side with cat, gifsicle --info and exiftool. A
# script to run by hand, not a test:
#
#   bench/scan.sh [path/to/picnote]
#
# bench/run.sh calls it after its create benchmarks. The test files are the
# ones run.sh makes in $BENCH_DIR (default /tmp/picnote-bench), made here in
# the same way when missing. The binary defaults to build-bench/picnote,
# built in release mode when missing. RUNS sets the timed runs per command
# (7; exiftool, being slow, gets at most 3).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
picnote=${1:-}
. "$here/common.sh"

# median_ms COMMAND...: the median wall time of $runs runs, after one warm-up
# run (which also brings the files into the page cache), in milliseconds.
median_ms() {
  local times=() start end r
  "$@" >/dev/null 2>&1 || true
  for ((r = 0; r < runs; r++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n |
    awk '{ a[NR] = $1 } END { printf "%.1f\n", a[int((NR + 1) / 2)] / 1000 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { printf '  %-46s %10s ms  %6sx cat\n' "$1" "$2" "$(ratio "$2" "$3")"; }

# Each command runs through sh -c with its output to /dev/null, so every one
# pays for one shell and for expanding its own glob.
pic_info_big=(sh -c '"$0" /i "$1"' "$picnote" "$big")
pic_find_big=(sh -c '"$0" /f "$1" NEEDLE' "$picnote" "$big")
cat_big=(sh -c 'cat "$0"' "$big")
gifsicle_big=(sh -c 'gifsicle --info "$0"' "$big")

pic_info_small=(sh -c '"$0" /i "$1/*.gif"' "$picnote" "$small")
pic_find_small=(sh -c '"$0" /f "$1/*.gif" NOTE' "$picnote" "$small")
cat_small=(sh -c 'cat "$0"/*.gif' "$small")
gifsicle_small=(sh -c 'gifsicle --info "$0"/*.gif' "$small")
exiftool_small=(sh -c 'exiftool -q -Comment "$0"/*.gif' "$small")

echo
echo "== scan, one large file: big.gif, $(stat -c %s "$big") bytes ($runs runs, median wall time)"
t_cat=$(median_ms "${cat_big[@]}")
t_info=$(median_ms "${pic_info_big[@]}")
t_find=$(median_ms "${pic_find_big[@]}")
t_gifsicle=$(median_ms "${gifsicle_big[@]}")
row "cat big.gif >/dev/null" "$t_cat" "$t_cat"
row "picnote /i big.gif" "$t_info" "$t_cat"
row "picnote /f big.gif NEEDLE" "$t_find" "$t_cat"
row "gifsicle --info big.gif" "$t_gifsicle" "$t_cat"
echo "  goal: picnote within 1.5x of cat"

echo
echo "== scan, $small_count small files of $(du -sb "$small" | cut -f1) bytes in all"
t_cat=$(median_ms "${cat_small[@]}")
t_info=$(median_ms "${pic_info_small[@]}")
t_find=$(median_ms "${pic_find_small[@]}")
t_gifsicle=$(median_ms "${gifsicle_small[@]}")
row "cat small/*.gif >/dev/null" "$t_cat" "$t_cat"
row "picnote /i 'small/*.gif'" "$t_info" "$t_cat"
row "picnote /f 'small/*.gif' NOTE" "$t_find" "$t_cat"
row "gifsicle --info small/*.gif" "$t_gifsicle" "$t_cat"
if command -v exiftool >/dev/null 2>&1; then
  t_exif=$(runs=$((runs < 3 ? runs : 3)) median_ms "${exiftool_small[@]}")
  row "exiftool -Comment small/*.gif" "$t_exif" "$t_cat"
else
  echo "  exiftool -Comment: not installed (apt-get install libimage-exiftool-perl)"
fi
echo "  goal: picnote within 1.5x of cat"

# What the listing says, as a check that the runs did the work.
echo
printf '  /f found: %s\n' "$("$picnote" /f "$small/*.gif" NOTE | tail -1)"
printf '  /i lines: %s\n' "$("$picnote" /i "$small/*.gif" | grep -c colors)"
