#!/usr/bin/env bash
# Benchmarks of picnote on large and on many files, side by side with cp and
# gifsicle. A script to run by hand, not a test:
#
#   bench/run.sh [--parallel] [--limits] [path/to/picnote]
#
# The picnote binary defaults to build-bench/picnote, (re)built here in
# release mode. Test files are made once and kept in $BENCH_DIR
# (default /tmp/picnote-bench); RUNS sets the timed runs per command (7).
# --parallel adds bench/parallel.sh at the end (-j 1 against -j 0 over
# 200,000 small files: some minutes more), --limits bench/in_place_limits.sh
# (in-place runs against the least atomic replace: some minutes more).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
with_parallel=no with_limits=no
while [ "${1:-}" = --parallel ] || [ "${1:-}" = --limits ]; do
  if [ "$1" = --parallel ]; then with_parallel=yes; else with_limits=yes; fi
  shift
done
picnote=${1:-}
. "$here/common.sh"
[ -x /usr/bin/time ] || die "needs /usr/bin/time (apt-get install time)"

printf 'big.gif: %s bytes; huge.gif: %s bytes; %s small GIFs of %s bytes in all\n' \
  "$(stat -c %s "$big")" "$(stat -c %s "$huge")" "$small_count" \
  "$(du -sb "$small" | cut -f1)"
printf 'machine: %s cores, load average %s\n' "$(nproc)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"

note=$work/note.txt
printf 'Benchmark comment\r\n\032' >"$note"
out=$work/out && mkdir -p "$out"
small_out=$work/small-out

# ------------------------------------------------------------------- helpers

# peak_kib COMMAND...: the peak resident set of one run, in KiB.
# A command's exit status does not count, as in median_ms.
peak_kib() {
  { /usr/bin/time -v "$@" 2>&1 >/dev/null || true; } | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }'
}

q() { printf %q "$1"; }

# ------------------------------------------------- create: one large file

echo
echo "== create, one large file ($runs runs: median wall time, mean CPU time, peak RSS)"
create_big=("$picnote" /c "$big" "$out/out.gif")
create_big_text=("$picnote" /c "$big" "$out/outt.gif" "$note")
copy_big=(cp "$big" "$out/out2.gif")
gifsicle_big=(gifsicle --no-comments "$big" -o "$out/out3.gif")

t_create=$(median_ms create "rm -f $(q "$out/out.gif")" "${create_big[@]}")
t_create_text=$(median_ms create_text "rm -f $(q "$out/outt.gif")" "${create_big_text[@]}")
t_cp=$(median_ms cp "rm -f $(q "$out/out2.gif")" "${copy_big[@]}")
t_gifsicle=$(median_ms gifsicle "rm -f $(q "$out/out3.gif")" "${gifsicle_big[@]}")

# Each run creates its file afresh, as the timed ones do.
rm -f "$out/out.gif" "$out/outt.gif"
m_create=$(peak_kib "$picnote" /c "$big" "$out/out.gif")
m_create_text=$(peak_kib "$picnote" /c "$big" "$out/outt.gif" "$note")
m_cp=$(peak_kib "${copy_big[@]}")
m_gifsicle=$(peak_kib "${gifsicle_big[@]}")

row "picnote /c big.gif out.gif" "$t_create" "$m_create"
row "picnote /c big.gif out.gif note.txt" "$t_create_text" "$m_create_text"
row "cp big.gif out2.gif" "$t_cp" "$m_cp"
row "gifsicle --no-comments big.gif -o out3.gif" "$t_gifsicle" "$m_gifsicle"
echo "ratio picnote/cp:       $(ratio "$(wall "$t_create")" "$(wall "$t_cp")")   (goal: at most 1.5)"
[ "$(cpu "$t_cp")" = - ] ||
  echo "ratio picnote/cp, CPU:  $(ratio "$(cpu "$t_create")" "$(cpu "$t_cp")")"
echo "ratio picnote/gifsicle: $(ratio "$(wall "$t_create")" "$(wall "$t_gifsicle")")"
echo "peak RSS of picnote:    $m_create KiB   (goal: under 4096)"
# Over an existing destination the copy goes into a hidden file that is
# renamed onto the name at the end; cp writes into the old file instead.
# The rename is to add nothing measurable (no fsync).
t_over=$(median_ms create_over "[ -f $(q "$out/out.gif") ] || cp $(q "$big") $(q "$out/out.gif")" "${create_big[@]}")
t_cp_over=$(median_ms cp_over "[ -f $(q "$out/out2.gif") ] || cp $(q "$big") $(q "$out/out2.gif")" "${copy_big[@]}")
row "picnote /c big.gif out.gif (out.gif exists)" "$t_over" "-"
row "cp big.gif out2.gif (out2.gif exists)" "$t_cp_over" "-"
echo "ratio over existing:    $(ratio "$(wall "$t_over")" "$(wall "$t_cp_over")")   (goal: at most 1.5)"
cmp -s <(tail -c +7 "$big") <(tail -c +7 "$out/out.gif") &&
  echo "copy check: out.gif equals big.gif past its version field" ||
  echo "copy check: out.gif DIFFERS from big.gif past its version field"

# ------------------------------------------------- create: one 1 GiB file

echo
echo "== create, one 1 GiB file ($runs runs)"
create_huge=("$picnote" /c "$huge" "$out/huge.gif")
copy_huge=(cp "$huge" "$out/huge2.gif")
# A gibibyte written leaves dirty pages that the kernel writes back for
# seconds after: sync before each run, so that no run pays for the last.
t_create_huge=$(median_ms create_huge "rm -f $(q "$out/huge.gif"); sync" "${create_huge[@]}")
t_cp_huge=$(median_ms cp_huge "rm -f $(q "$out/huge2.gif"); sync" "${copy_huge[@]}")
rm -f "$out/huge.gif"
m_create_huge=$(peak_kib "${create_huge[@]}")
row "picnote /c huge.gif out/huge.gif" "$t_create_huge" "$m_create_huge"
row "cp huge.gif out/huge2.gif" "$t_cp_huge" "-"
echo "ratio picnote/cp:       $(ratio "$(wall "$t_create_huge")" "$(wall "$t_cp_huge")")   (goal: at most 1.15)"
rm -f "$out/huge.gif" "$out/huge2.gif"

# ------------------------------------------------- create: many small files

echo
echo "== create, $small_count small files"
mkdir -p "$small_out"
create_small=("$picnote" /c "$small/*.gif" "$small_out/*.*" "$note")
copy_small=(sh -c 'cp "$0"/*.gif "$1"/' "$small" "$small_out")
t_small=$(median_ms create_small "rm -rf $(q "$small_out"); mkdir $(q "$small_out")" "${create_small[@]}")
t_small_cp=$(median_ms cp_small "rm -rf $(q "$small_out"); mkdir $(q "$small_out")" "${copy_small[@]}")
rm -rf "$small_out" && mkdir "$small_out"
m_small=$(peak_kib "${create_small[@]}")
row "picnote /c 'small/*.gif' 'out/*.*' note.txt" "$t_small" "$m_small"
row "cp small/*.gif out/" "$t_small_cp" "-"
echo "ratio picnote/cp:       $(ratio "$(wall "$t_small")" "$(wall "$t_small_cp")")"

# The text file named bare, as typed in the folder that holds it: it is
# looked for beside each source first, where it is missing.
create_small_here=(sh -c 'cd "$0" && exec "$1" /c "small/*.gif" "small-out/*.*" note.txt' "$work" "$picnote")
t_small_here=$(median_ms create_small_here "rm -rf $(q "$small_out"); mkdir $(q "$small_out")" "${create_small_here[@]}")
row "picnote /c 'small/*.gif' 'out/*.*' note.txt (in .)" "$t_small_here" "-"
echo "ratio picnote/cp:       $(ratio "$(wall "$t_small_here")" "$(wall "$t_small_cp")")"

# ------------------------------------------------- scan commands
# The extract, display, find and info benchmarks over "$small" (the
# $small_count small GIFs made above) belong here.

BENCH_DIR=$work RUNS=$runs "$here/scan.sh" "$picnote"

# ------------------------------------------------- worker threads (--parallel)
# Its own files, in a tmpfs where there is room, and its own RUNS (3 unless
# set): each set is walked a dozen times.

if [ "$with_parallel" = yes ]; then
  BENCH_DIR=$work "$here/parallel.sh" "$picnote"
fi

# ------------------------------------------------- in place at the limit (--limits)
# Its own files, made afresh on the disk of $work and on a tmpfs, and its
# own RUNS (5 unless set).

if [ "$with_limits" = yes ]; then
  BENCH_DIR=$work "$here/in_place_limits.sh" "$picnote"
fi
