#!/usr/bin/env bash
# What --sync costs: picnote --in-place over 5000 small files with and
# without it, and against one fdatasync per file (each file brought to the
# disk on its own, as a tool that syncs file by file does). A script to run
# by hand, not a test:
#
#   bench/sync.sh [path/to/picnote]
#
# As bench/run.sh: the binary defaults to build-bench/picnote (built here in
# release mode), test files are kept in $BENCH_DIR, RUNS sets the runs. The
# runs write to the disk that holds $BENCH_DIR; on a tmpfs the syncs cost
# nothing and the ratios say nothing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
picnote=${1:-}
. "$here/common.sh"

q() { printf %q "$1"; }

caption='Benchmark comment'
ip=$work/sync-in-place
fresh="rm -rf $(q "$ip") && cp -r $(q "$small") $(q "$ip") && sync"

echo "== --in-place over $small_count small files, with and without --sync ($runs runs: median wall time, mean CPU time)"
echo "file system of $work: $(df -T "$work" | awk 'NR == 2 { print $2 }')"
plain=("$picnote" /c --in-place "$ip/*.gif" --comment "$caption")
synced=("$picnote" /c --in-place "$ip/*.gif" --comment "$caption" --sync)
# The same files replaced one by one, each brought to the disk before it is
# renamed: a temporary copy, fdatasync, rename, as sync-per-file tools do.
per_file=(python3 -c '
import glob, os, sys
for name in sorted(glob.glob(sys.argv[1] + "/*.gif")):
    data = open(name, "rb").read()
    temp = os.path.join(os.path.dirname(name), "." + os.path.basename(name) + ".tmp")
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.write(fd, data)
    os.fdatasync(fd)
    os.close(fd)
    os.rename(temp, name)
dir_fd = os.open(sys.argv[1], os.O_RDONLY)
os.fsync(dir_fd)
' "$ip")
unsynced_copy=(python3 -c '
import glob, os, sys
for name in sorted(glob.glob(sys.argv[1] + "/*.gif")):
    data = open(name, "rb").read()
    temp = os.path.join(os.path.dirname(name), "." + os.path.basename(name) + ".tmp")
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.write(fd, data)
    os.close(fd)
    os.rename(temp, name)
' "$ip")
t_plain=$(median_ms sync_plain "$fresh" "${plain[@]}")
t_sync=$(median_ms sync_batched "$fresh" "${synced[@]}")
t_copy=$(median_ms sync_copy_plain "$fresh" "${unsynced_copy[@]}")
t_per_file=$(median_ms sync_per_file "$fresh" "${per_file[@]}")
row "picnote /c --in-place 'small/*.gif' --comment" "$t_plain" "-"
row "the same with --sync" "$t_sync" "-"
row "python: copy + rename each file" "$t_copy" "-"
row "python: copy + fdatasync + rename each file" "$t_per_file" "-"
echo "ratio --sync/without:        $(ratio "$(wall "$t_sync")" "$(wall "$t_plain")")   (goal: at most 1.5)"
echo "ratio fdatasync each/without: $(ratio "$(wall "$t_per_file")" "$(wall "$t_copy")")   (syncing file by file)"
sh -c "$fresh"
strace_counts=$(strace -f -c -e trace=fdatasync,fsync,syncfs,rename \
  "${synced[@]}" 2>&1 >/dev/null |
  awk '$NF ~ /^(fdatasync|fsync|syncfs|rename)$/ { printf "%s %s, ", $NF, $4 }')
echo "check: calls of one --sync run: ${strace_counts%, }"
leftover=$(find "$ip" -name '.*' -type f | wc -l)
echo "check: $leftover hidden files left in $ip; $(find "$ip" -name '*.gif' | wc -l) GIFs"
