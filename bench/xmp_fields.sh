#!/usr/bin/env bash
# What reading XMP as fields costs over 5000 small files with a packet each:
# --json with and without a packet to read (the same files stripped), and
# /f --search-in=xmp against /f in the comments only; side by side with
# exiftool -j -XMP:all, which reads the same properties. A script to run by
# hand, not a test:
#
#   bench/xmp_fields.sh [path/to/picnote]
#
# As bench/run.sh: the binary defaults to build-bench/picnote (built here in
# release mode), test files are kept in $BENCH_DIR, RUNS sets the runs (3 by
# default here: exiftool takes a while over 5000 files).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
picnote=${1:-}
RUNS=${RUNS:-3}
. "$here/common.sh"
need exiftool "apt-get install libimage-exiftool-perl"

# The small GIFs of files.sh, each kind given an XMP packet and a comment by
# exiftool, copied under 5000 names; and the same files stripped of both.
meta=$work/small-xmp
bare=$work/small-xmp-stripped
if [ "$(find "$meta" -name '*.gif' 2>/dev/null | wc -l)" -ne "$small_count" ]; then
  echo "making $small_count small GIFs with XMP in $meta ..."
  rm -rf "$meta" "$bare" && mkdir -p "$meta"
  kinds=$work/xmp-kinds && rm -rf "$kinds" && mkdir -p "$kinds"
  for k in 0 1 2 3; do
    cp "$small/$(printf 'pic%05d.gif' "$k")" "$kinds/$k.gif"
  done
  exiftool -q -overwrite_original -XMP-dc:Title='Benchmark title' \
    -XMP-dc:Creator='Someone' -XMP-dc:Creator='Someone Else' \
    -XMP-dc:Rights='All rights reserved' -XMP-dc:Subject=one \
    -XMP-dc:Subject=two -XMP-xmp:Rating=3 -Comment='benchmark comment' \
    "$kinds"
  for ((i = 0; i < small_count; i++)); do
    cp "$kinds/$((i % 4)).gif" "$meta/$(printf 'pic%05d.gif' "$i")"
  done
  cp -r "$meta" "$bare"
  "$picnote" -q /c --in-place --strip "$bare/*.gif"
fi
[ "$("$picnote" -q /i "$meta/pic00000.gif" --json | grep -c '"xmp_properties":\[\["dc:creator"')" = 1 ] ||
  die "no properties read from $meta/pic00000.gif"

echo "== $small_count small files, $(du -sk "$meta" | cut -f1) KiB ($runs runs: median wall time, mean CPU time)"
json_xmp=("$picnote" -q -j 1 /i "$meta/*.gif" --json)
json_bare=("$picnote" -q -j 1 /i "$bare/*.gif" --json)
find_comments=("$picnote" -q -j 1 /f "$meta/*.gif" "someone else")
find_xmp=("$picnote" -q -j 1 /f "$meta/*.gif" "someone else" --search-in=xmp)
exif_json=(exiftool -q -j -XMP:all "$meta")

t_json_xmp=$(median_ms json_xmp true "${json_xmp[@]}")
t_json_bare=$(median_ms json_bare true "${json_bare[@]}")
t_find_comments=$(median_ms find_comments true "${find_comments[@]}")
t_find_xmp=$(median_ms find_xmp true "${find_xmp[@]}")
t_exif=$(median_ms exif_json true "${exif_json[@]}")
row "picnote -q -j 1 /i --json (XMP read)" "$t_json_xmp" "-"
row "picnote -q -j 1 /i --json (stripped files)" "$t_json_bare" "-"
row "picnote -q -j 1 /f (comments)" "$t_find_comments" "-"
row "picnote -q -j 1 /f --search-in=xmp" "$t_find_xmp" "-"
row "exiftool -j -XMP:all" "$t_exif" "-"
echo "ratio --json with XMP/stripped:     $(ratio "$(wall "$t_json_xmp")" "$(wall "$t_json_bare")")"
echo "ratio /f in XMP/in comments:        $(ratio "$(wall "$t_find_xmp")" "$(wall "$t_find_comments")")"
echo "ratio exiftool -j/picnote --json:   $(ratio "$(wall "$t_exif")" "$(wall "$t_json_xmp")")"
