#!/usr/bin/env bash
# Benchmarks of the worker threads (-j): each run with -j 1 and with -j 0
# (one worker a core), their speedup against its goal and the peak resident
# memory of each, over two sets of small GIFs made afresh in a temporary
# folder: a tree of folders of 1,000 files (/i -r, /i -r --json,
# /c -r --in-place) and one folder of as many files (the same by pattern);
# beside them find -exec cat and cp -r over the tree, and gifsicle --info and
# exiftool over one folder of it. A script to run by hand, not a test:
#
#   bench/parallel.sh [path/to/picnote]
#
# PARALLEL_FILES sets the GIFs of each set (100000; 10000 for a quick run),
# PARALLEL_SETS the sets ("tree flat"), PARALLEL_DIR where they are made
# (/dev/shm, a tmpfs, when it has room; else $BENCH_DIR, default
# /tmp/picnote-bench); they are removed at the end. RUNS sets the timed runs
# per command (3). The binary defaults to build-bench/picnote, built in
# release mode. bench/run.sh --parallel runs this after its own benchmarks.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
picnote=${1:-}
own_files_only=yes
runs=${RUNS:-3}
RUNS=$runs
. "$here/common.sh"
need python3 "apt-get install python3"
[ -x /usr/bin/time ] || die "needs /usr/bin/time (apt-get install time)"

files=${PARALLEL_FILES:-100000}
sets=${PARALLEL_SETS:-tree flat}
per_folder=1000
((files % per_folder == 0)) || die "PARALLEL_FILES must be a multiple of $per_folder"
cores=$(nproc)
base_jobs=$((cores < 8 ? cores : 8))

# Room: a small file takes a page of a tmpfs or a block of ext4 (4 KiB) and
# its inode; in-place runs add one temporary file a worker.
set_count=$(wc -w <<<"$sets")
need_kib=$((set_count * files * 5))
room_kib() { df -Pk "$1" | awk 'NR == 2 { print $4 }'; }
parent=${PARALLEL_DIR:-}
if [ -z "$parent" ]; then
  parent=$work
  if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] &&
    [ "$(room_kib /dev/shm)" -gt $((need_kib * 2)) ]; then
    parent=/dev/shm
  fi
fi
mkdir -p "$parent"
[ "$(room_kib "$parent")" -gt "$need_kib" ] ||
  die "$parent has $(room_kib "$parent") KiB free; the sets need about $need_kib"
top=$(mktemp -d "$parent/picnote-parallel.XXXXXX")
trap 'rm -rf "$top"' EXIT

# ------------------------------------------------------------ the test files

# Six kinds from the repository's corpus, two of them given a comment by
# gifsicle and one with a comment of its own: 407 to 1,113 bytes.
corpus=$repo/tests/data/corpus
kinds=$top/kinds && mkdir -p "$kinds"
cp "$corpus/treescap.gif" "$kinds/0.gif"
gifsicle --comment 'Trees at dusk' "$corpus/treescap-interlaced.gif" -o "$kinds/1.gif"
cp "$corpus/gifgrid.gif" "$kinds/2.gif"
cp "$corpus/x-trans.gif" "$kinds/3.gif"
cp "$corpus/PyBanner048.gif" "$kinds/4.gif"
gifsicle --comment 'A grid, with a note' "$corpus/gifgrid.gif" -o "$kinds/5.gif"

start=$(date +%s)
for set in $sets; do
  case $set in
    tree) make_set "$top/tree" $((files / per_folder)) $per_folder ;;
    flat) make_set "$top/flat" 1 "$files" ;;
    *) die "unknown set $set (tree, flat)" ;;
  esac
done
printf 'machine: %s cores, %s; load average %s\n' "$cores" \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'sets (%s): %s GIFs each, of %s bytes in all, made in %s s in %s (%s)\n' \
  "$sets" "$files" "$(du -sb "$top" | cut -f1)" "$(($(date +%s) - start))" \
  "$top" "$(stat -f -c %T "$top")"
echo "goal: scans at least $(awk -v b=$base_jobs 'BEGIN { printf "%.2f", 0.6 * b }')x faster with -j 0 than with -j 1, in place $(awk -v b=$base_jobs 'BEGIN { printf "%.2f", 0.4 * b }')x (0.6 and 0.4 x min(cores, 8)); peak RSS under 16 MiB"

# ------------------------------------------------------------------ helpers

peak_limit_kib=16384
q() { printf %q "$1"; }

# peak_kib COMMAND...: the peak resident set of one run, in KiB.
peak_kib() {
  /usr/bin/time -o "$top/peak" -f %M "$@" >/dev/null 2>&1 || true
  tail -1 "$top/peak"
}

# timed NAME PREPARE COMMAND...: median_ms, without hyperfine's warning that
# the first run was slower (a warm-up run precedes the timed ones anyway).
timed() { median_ms "$@" 2> >(grep -v -e '^ *Warning: ' -e '^ *$' >&2); }

# mark OK: PASS or MISS.
mark() { if [ "$1" = 1 ]; then echo PASS; else echo MISS; fi; }

# dir_of SET: the folder a run over the set starts in (the tree's top, or
# the one holding the flat folder); pattern_of SET: the pattern it is given.
dir_of() { if [ "$1" = flat ]; then echo "$top"; else echo "$top/tree"; fi; }
pattern_of() { if [ "$1" = flat ]; then echo 'flat/*.gif'; else echo '*.gif'; fi; }

# versus SET NAME LABEL GOAL ARGS...: times picnote ARGS with -j 1 and with
# -j 0 over the set, and prints both, the speedup against GOAL (a factor of
# min(cores, 8)) and both peaks against the memory goal. An argument %C
# becomes a comment new to each run ("Run " and the time in nanoseconds), so
# that an in-place run replaces every file every time. The rows' notes give
# the ratio to $baseline (named $baseline_name) when it is set.
versus() {
  local set=$1 name=$2 label=$3 goal=$4
  shift 4
  local words=() arg
  for arg; do
    if [ "$arg" = %C ]; then words+=('"Run $(date +%s%N)"'); else words+=("$(q "$arg")"); fi
  done
  local j t=() m=() note=()
  for j in 1 0; do
    local run=(sh -c "cd $(q "$(dir_of "$set")") && exec $(q "$picnote") -j $j ${words[*]} >/dev/null 2>&1")
    t[j]=$(timed "${set}_${name}_$j" : "${run[@]}")
    m[j]=$(peak_kib "${run[@]}")
    note[j]=
    [ -z "$baseline" ] || note[j]="$(ratio "$(wall "${t[j]}")" "$(wall "$baseline")")x $baseline_name"
  done
  row "picnote -j 1 $label" "${t[1]}" "${m[1]}" "${note[1]}"
  row "picnote -j 0 $label" "${t[0]}" "${m[0]}" "${note[0]}"
  local speedup want
  speedup=$(ratio "$(wall "${t[1]}")" "$(wall "${t[0]}")")
  want=$(awk -v g="$goal" -v b=$base_jobs 'BEGIN { printf "%.2f", g * b }')
  echo "  speedup ${speedup}x (goal: at least ${want}x) $(mark "$(awk -v s="$speedup" -v w="$want" 'BEGIN { print (s >= w) }')");" \
    "peak RSS ${m[1]} and ${m[0]} KiB (goal: under $peak_limit_kib) $(mark $((m[1] < peak_limit_kib && m[0] < peak_limit_kib)))"
}

# same_output SET ARGS...: whether picnote ARGS writes the same standard
# output and error with -j 0 as with -j 1 over the set.
same_output() {
  local set=$1
  shift
  local j
  for j in 1 0; do
    (cd "$(dir_of "$set")" && "$picnote" -j $j "$@" >"$top/out.$j" 2>&1 || true)
  done
  cmp -s "$top/out.1" "$top/out.0"
}

# peers: picnote beside gifsicle --info and exiftool -Comment over the first
# folder of the tree; picnote is given the pattern, the others the folder's
# 1,000 names by the shell.
peers() {
  local sub=$top/tree/d0000
  echo
  echo "== beside other tools, the $per_folder GIFs of one folder of the tree ($runs runs)"
  local t_pic1 t_pic0 t_gifsicle t_exif
  t_pic1=$(timed peer_pic1 : sh -c '"$0" -j 1 /i "$1/*.gif"' "$picnote" "$sub")
  t_pic0=$(timed peer_pic0 : sh -c '"$0" -j 0 /i "$1/*.gif"' "$picnote" "$sub")
  t_gifsicle=$(timed peer_gifsicle : sh -c 'gifsicle --info "$0"/*.gif' "$sub")
  row "picnote -j 1 /i 'd0000/*.gif'" "$t_pic1" -
  row "picnote -j 0 /i 'd0000/*.gif'" "$t_pic0" - "$(ratio "$(wall "$t_pic0")" "$(wall "$t_pic1")")x -j 1"
  row "gifsicle --info d0000/*.gif" "$t_gifsicle" - "$(ratio "$(wall "$t_gifsicle")" "$(wall "$t_pic1")")x picnote -j 1"
  if command -v exiftool >/dev/null 2>&1; then
    t_exif=$(runs=$((runs < 3 ? runs : 3)) timed peer_exiftool : sh -c 'exiftool -q -Comment "$0"/*.gif' "$sub")
    row "exiftool -Comment d0000/*.gif" "$t_exif" - "$(ratio "$(wall "$t_exif")" "$(wall "$t_pic1")")x picnote -j 1"
  else
    echo "  exiftool -Comment: not installed (apt-get install libimage-exiftool-perl)"
  fi
}

# -------------------------------------------------------------------- runs

for set in $sets; do
  pattern=$(pattern_of "$set")
  recurse=
  [ "$set" = tree ] && recurse=-r
  shown="${recurse:+$recurse }'$pattern'"
  if [ "$set" = tree ]; then
    where="$((files / per_folder)) folders of $per_folder"
  else
    where="one folder of $files"
  fi
  echo
  echo "== scans, $where small GIFs ($runs runs: median wall time, mean CPU time, peak RSS)"
  baseline= baseline_name=
  if [ "$set" = tree ]; then
    baseline=$(timed tree_cat : sh -c 'cd "$0" && find . -name "*.gif" -exec cat {} + >/dev/null' "$top/tree")
    row "find . -name '*.gif' -exec cat {} +" "$baseline" -
    baseline_name=cat
  fi
  versus "$set" info "/i $shown" 0.6 /i $recurse "$pattern"
  versus "$set" json "/i --json $shown" 0.6 /i $recurse --json "$pattern"
  for args in "/i" "/i --json"; do
    # shellcheck disable=SC2086 # the words of $args and $recurse
    if same_output "$set" $args $recurse "$pattern"; then
      echo "  check: $args $shown gives the same output with -j 0 as with -j 1"
    else
      echo "  check: $args $shown gives a DIFFERENT output with -j 0 than with -j 1"
    fi
  done
  [ "$set" != tree ] || peers

  echo
  echo "== in place, $where small GIFs, --comment new each run ($runs runs)"
  baseline= baseline_name=
  if [ "$set" = tree ]; then
    baseline=$(timed tree_cp "rm -rf $(q "$top/tree-copy")" cp -r "$top/tree" "$top/tree-copy")
    rm -rf "$top/tree-copy"
    row "cp -r tree copy" "$baseline" -
    baseline_name="cp -r"
  fi
  versus "$set" in_place "/c --in-place $shown" 0.4 \
    /c $recurse --in-place "$pattern" --comment %C
  echo "  check: $( (cd "$(dir_of "$set")" && "$picnote" -q /f $recurse "$pattern" 'Run ' || true) | wc -l) of $files files hold a run's comment;" \
    "$(find "$(dir_of "$set")" -name '.*' -type f | wc -l) hidden files left"
done
echo
printf 'load average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
