#!/usr/bin/env bash
# Benchmark of /c --set-from over many small files, every record changing
# its file's comment, against /c --in-place --comment over the same files,
# and against exiftool -j= and -Comment= when exiftool is there. A script to
# run by hand, not a test; it prints ratios:
#
#   bench/set_from.sh [path/to/picnote]
#
# As bench/run.sh: the binary defaults to build-bench/picnote (built here in
# release mode), test files are kept in $BENCH_DIR, RUNS sets the runs
# (EXIFTOOL_RUNS those of exiftool, 1 by default: it is slow).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
picnote=${1:-}
. "$here/common.sh"

q() { printf %q "$1"; }

sf=$work/set-from
ip=$work/set-from-in-place
records=$work/set-from.jsonl
exif_records=$work/set-from-exiftool.json

# One record a file, each with its own comment, which no file holds yet.
find "$small" -name '*.gif' | sort | sed "s|^$small/||" |
  awk -v dir="$sf" '{ printf "{\"file\":\"%s/%s\",\"comments\":[\"caption %d\"]}\n", dir, $0, NR }' \
    >"$records"
count=$(wc -l <"$records")

fresh() { echo "rm -rf $(q "$1") && cp -r $(q "$small") $(q "$1")"; }

echo "== --set-from over $count small files, every record changed ($runs runs: median wall time, mean CPU time)"
set_from=("$picnote" -q /c --set-from "$records")
in_place=("$picnote" -q /c --in-place "$ip/*.gif" --comment "caption")
t_set=$(median_ms set_from "$(fresh "$sf")" "${set_from[@]}")
t_ip=$(median_ms set_from_in_place "$(fresh "$ip")" "${in_place[@]}")
row "picnote /c --set-from records.jsonl" "$t_set" "-"
row "picnote /c --in-place 'dir/*.gif' --comment" "$t_ip" "-"
echo "ratio set-from/in place: $(ratio "$(wall "$t_set")" "$(wall "$t_ip")")   (goal: at most 1.5)"
# The same records again: every file already holds its comment.
t_same=$(median_ms set_from_same "true" "${set_from[@]}")
row "the same records again (files untouched)" "$t_same" "-"
echo "ratio untouched/in place: $(ratio "$(wall "$t_same")" "$(wall "$t_ip")")"
first=$(sed -n '1s/^{"file":"\([^"]*\)".*/\1/p' "$records")
"$picnote" -q /i --json "$first" | grep '"comments":\["caption 1"\]' >/dev/null &&
  echo "check: the first file holds its record's comment" ||
  echo "check: the first file does NOT hold its record's comment"

if command -v exiftool >/dev/null 2>&1; then
  echo
  echo "== exiftool over the same files (${EXIFTOOL_RUNS:-1} runs)"
  awk 'BEGIN { print "[" } NR > 1 { print "," }
       { sub(/^\{"file":/, "{\"SourceFile\":"); sub(/"comments":\[/, "\"Comment\":");
         sub(/\]\}$/, "}"); printf "%s", $0 }
       END { print "]" }' "$records" >"$exif_records"
  ex=$work/set-from-exiftool
  sed "s|$sf/|$ex/|" "$exif_records" >"$exif_records.tmp" && mv "$exif_records.tmp" "$exif_records"
  saved_runs=$runs
  runs=${EXIFTOOL_RUNS:-1}
  exif_j=(exiftool -q -overwrite_original "-j=$exif_records" "$ex")
  exif_c=(exiftool -q -overwrite_original -Comment=caption "$ex")
  t_ej=$(median_ms exiftool_j "$(fresh "$ex")" "${exif_j[@]}")
  t_ec=$(median_ms exiftool_comment "$(fresh "$ex")" "${exif_c[@]}")
  runs=$saved_runs
  row "exiftool -j=records.json dir" "$t_ej" "-"
  row "exiftool -Comment=caption dir" "$t_ec" "-"
  echo "ratio exiftool -j=/set-from:       $(ratio "$(wall "$t_ej")" "$(wall "$t_set")")"
  echo "ratio exiftool -Comment=/in place: $(ratio "$(wall "$t_ec")" "$(wall "$t_ip")")"
else
  echo "exiftool is not installed: its rows are left out"
fi
