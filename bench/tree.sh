#!/usr/bin/env bash
# Benchmarks of the script and tree options: /i --json over 10,000 small
# GIFs in one folder against cat over the same files, and /i -r over 100
# folders of 100 GIFs against find -exec cat, with the peak memory of each
# at a tenth and at the full number of files. A script to run by hand, not
# a test:
#
#   bench/tree.sh [path/to/picnote]
#
# Test files are made once in $BENCH_DIR (default /tmp/picnote-bench); RUNS
# sets the timed runs per command (7).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
picnote=${1:-}
. "$here/common.sh"
[ -x /usr/bin/time ] || die "needs /usr/bin/time (apt-get install time)"

# peak_kib COMMAND...: the peak resident set of one run, in KiB.
peak_kib() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }'
}

kinds=$work/kinds
# flat_folder DIR COUNT: COUNT small GIFs of the four kinds in DIR.
flat_folder() {
  local dir=$1 count=$2 i
  [ "$(find "$dir" -name '*.gif' 2>/dev/null | wc -l)" -eq "$count" ] && return
  rm -rf "$dir" && mkdir -p "$dir"
  for ((i = 0; i < count; i++)); do
    cp "$kinds/$((i % 4)).gif" "$dir/$(printf 'pic%05d.gif' "$i")"
  done
}
# tree_folders DIR FOLDERS: FOLDERS folders of 100 small GIFs below DIR.
tree_folders() {
  local dir=$1 folders=$2 f
  [ "$(find "$dir" -name '*.gif' 2>/dev/null | wc -l)" -eq $((folders * 100)) ] && return
  rm -rf "$dir" && mkdir -p "$dir"
  for ((f = 0; f < folders; f++)); do
    flat_folder "$dir/$(printf 'd%03d' "$f")" 100
  done
}

echo "making the folders in $work (once) ..."
flat_folder "$work/flat10k" 10000
flat_folder "$work/flat1k" 1000
tree_folders "$work/tree100" 100
tree_folders "$work/tree10" 10

json_run=(sh -c '"$0" /i --json "$1/*.gif"' "$picnote" "$work/flat10k")
cat_run=(sh -c 'cat "$0"/*.gif' "$work/flat10k")
tree_run=(sh -c 'cd "$1" && "$0" /i -r "*.gif"' "$picnote" "$work/tree100")
find_run=(sh -c 'cd "$0" && find . -name "*.gif" -exec cat {} +' "$work/tree100")

echo
echo "== /i --json, 10,000 small files in one folder ($runs runs: median wall time, mean CPU time, peak RSS)"
t_cat=$(median_ms cat_flat : "${cat_run[@]}")
row "cat flat10k/*.gif >/dev/null" "$t_cat" -
t_json=$(median_ms json_flat : "${json_run[@]}")
row "picnote /i --json 'flat10k/*.gif'" "$t_json" \
  "$(peak_kib "$picnote" /i --json "$work/flat10k/*.gif")" \
  "$(ratio "$(wall "$t_json")" "$(wall "$t_cat")")x cat"
row "  the same over 1,000 files (peak only)" "- -" \
  "$(peak_kib "$picnote" /i --json "$work/flat1k/*.gif")"
echo "  goal: within 1.5x of cat"

echo
echo "== /i -r, 100 folders of 100 small files ($runs runs)"
t_find=$(median_ms find_tree : "${find_run[@]}")
row "find . -name '*.gif' -exec cat {} +" "$t_find" -
t_tree=$(median_ms tree_tree : "${tree_run[@]}")
row "picnote /i -r '*.gif'" "$t_tree" \
  "$(cd "$work/tree100" && peak_kib "$picnote" /i -r '*.gif')" \
  "$(ratio "$(wall "$t_tree")" "$(wall "$t_find")")x find"
row "  the same over 10 folders (peak only)" "- -" \
  "$(cd "$work/tree10" && peak_kib "$picnote" /i -r '*.gif')"
echo "  goal: within 1.5x of find -exec cat"

# What the runs found, as a check that they did the work.
echo
printf '  records: %s\n' "$("$picnote" /i --json "$work/flat10k/*.gif" | wc -l)"
printf '  listed below the tree: %s\n' \
  "$(cd "$work/tree100" && "$picnote" /i -r '*.gif' | grep -c colors)"
