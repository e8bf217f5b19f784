#!/usr/bin/env bash
# Benchmarks of the scan commands (info and find; extract on the 1 GiB file)
# on one large GIF, on one of 1 GiB and on many small ones, side by side with cat, gifsicle --info and exiftool. A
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

# scan_row LABEL TIMES: a row with the wall time's ratio to cat's, $t_cat.
scan_row() { row "$1" "$2" - "$(ratio "$(wall "$2")" "$(wall "$t_cat")")x cat"; }

# scan_table SET SHOWN WORD: rows for cat, picnote /i, picnote /f WORD and
# gifsicle --info over the files of SET (big or small), shown as SHOWN; cat's
# time stays in $t_cat for the rows after them.
scan_table() {
  local -n cat_run=cat_$1 info_run=pic_info_$1 find_run=pic_find_$1
  local -n gifsicle_run=gifsicle_$1
  local pattern=$2
  if [[ $2 == *'*'* ]]; then pattern="'$2'"; fi
  t_cat=$(median_ms "cat_$1" : "${cat_run[@]}")
  scan_row "cat $2 >/dev/null" "$t_cat"
  scan_row "picnote /i $pattern" "$(median_ms "info_$1" : "${info_run[@]}")"
  scan_row "picnote /f $pattern $3" "$(median_ms "find_$1" : "${find_run[@]}")"
  scan_row "gifsicle --info $2" \
    "$(median_ms "gifsicle_$1" : "${gifsicle_run[@]}")"
}

# Each command runs through sh -c with its output to /dev/null, so every one
# pays for one shell and for expanding its own glob.
pic_info_big=(sh -c '"$0" /i "$1"' "$picnote" "$big")
pic_find_big=(sh -c '"$0" /f "$1" NEEDLE' "$picnote" "$big")
cat_big=(sh -c 'cat "$0"' "$big")
gifsicle_big=(sh -c 'gifsicle --info "$0"' "$big")

pic_info_huge=(sh -c '"$0" /i "$1"' "$picnote" "$huge")
pic_find_huge=(sh -c '"$0" /f "$1" NEEDLE' "$picnote" "$huge")
pic_extract_huge=(sh -c '"$0" /e "$1" "$2"/' "$picnote" "$huge" "$work/extract")
pic_json_huge=(sh -c '"$0" /i --json "$1"' "$picnote" "$huge")
cat_huge=(sh -c 'cat "$0"' "$huge")
gifsicle_huge=(sh -c 'gifsicle --info "$0"' "$huge")

pic_info_small=(sh -c '"$0" /i "$1/*.gif"' "$picnote" "$small")
pic_find_small=(sh -c '"$0" /f "$1/*.gif" NOTE' "$picnote" "$small")
cat_small=(sh -c 'cat "$0"/*.gif' "$small")
gifsicle_small=(sh -c 'gifsicle --info "$0"/*.gif' "$small")
exiftool_small=(sh -c 'exiftool -q -Comment "$0"/*.gif' "$small")

echo
echo "== scan, one large file: big.gif, $(stat -c %s "$big") bytes ($runs runs: median wall time, mean CPU time)"
scan_table big big.gif NEEDLE
echo "  goal: picnote within 1.5x of cat"

echo
echo "== scan, one 1 GiB file: huge.gif, $(stat -c %s "$huge") bytes ($runs runs)"
mkdir -p "$work/extract"
scan_table huge huge.gif NEEDLE
scan_row "picnote /e huge.gif extract/" \
  "$(median_ms extract_huge "rm -f $(printf %q "$work/extract/huge.TXT")" "${pic_extract_huge[@]}")"
scan_row "picnote /i --json huge.gif" "$(median_ms json_huge : "${pic_json_huge[@]}")"
echo "  goal: picnote /i, /f, /e and /i --json within 1.1x of cat"

echo
echo "== scan, $small_count small files of $(du -sb "$small" | cut -f1) bytes in all ($runs runs)"
scan_table small 'small/*.gif' NOTE
if command -v exiftool >/dev/null 2>&1; then
  t_exif=$(runs=$((runs < 3 ? runs : 3)) median_ms exiftool_small : "${exiftool_small[@]}")
  scan_row "exiftool -Comment small/*.gif" "$t_exif"
else
  echo "  exiftool -Comment: not installed (apt-get install libimage-exiftool-perl)"
fi
echo "  goal: picnote within 1.5x of cat"

# What the listing says, as a check that the runs did the work.
echo
printf '  /f found: %s\n' "$("$picnote" /f "$small/*.gif" NOTE | tail -1)"
printf '  /i lines: %s\n' "$("$picnote" /i "$small/*.gif" | grep -c colors)"
