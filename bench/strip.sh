#!/usr/bin/env bash
# What --strip --in-place costs over 5000 small files with metadata, side by
# side with exiftool -all= -overwrite_original and gifsicle -b --no-comments
# --no-extensions (the nearest gifsicle has: it drops every application
# extension but keeps the loop count), and cp -r. A script to run by hand,
# not a test:
#
#   bench/strip.sh [path/to/picnote]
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

q() { printf %q "$1"; }

# The small GIFs of files.sh, each kind given an XMP packet and a second
# comment by exiftool (as a photo library or an editor leaves them), copied
# under 5000 names.
meta=$work/small-meta
if [ "$(find "$meta" -name '*.gif' 2>/dev/null | wc -l)" -ne "$small_count" ]; then
  echo "making $small_count small GIFs with XMP in $meta ..."
  rm -rf "$meta" && mkdir -p "$meta"
  kinds=$work/meta-kinds && rm -rf "$kinds" && mkdir -p "$kinds"
  for k in 0 1 2 3; do
    cp "$small/$(printf 'pic%05d.gif' "$k")" "$kinds/$k.gif"
  done
  exiftool -q -overwrite_original -XMP-dc:Title='Benchmark title' \
    -XMP-dc:Creator='Someone' -XMP-dc:Rights='All rights reserved' \
    -Comment='benchmark comment' "$kinds"
  for ((i = 0; i < small_count; i++)); do
    cp "$kinds/$((i % 4)).gif" "$meta/$(printf 'pic%05d.gif' "$i")"
  done
fi

dir=$work/strip-in-place
fresh="rm -rf $(q "$dir") && cp -r $(q "$meta") $(q "$dir")"

echo "== stripping $small_count small files in place ($runs runs: median wall time, mean CPU time)"
echo "each run starts from fresh copies (made untimed) of $(du -sk "$meta" | cut -f1) KiB"
strip_picnote=("$picnote" -q /c --in-place --strip "$dir/*.gif")
strip_exiftool=(exiftool -q -all= -overwrite_original "$dir")
strip_gifsicle=(sh -c 'gifsicle -b --no-comments --no-extensions "$0"/*.gif' "$dir")
copy_all=(cp -r "$meta" "$dir-cp")

t_picnote=$(median_ms strip_picnote "$fresh" "${strip_picnote[@]}")
t_exiftool=$(median_ms strip_exiftool "$fresh" "${strip_exiftool[@]}")
t_gifsicle=$(median_ms strip_gifsicle "$fresh" "${strip_gifsicle[@]}")
t_cp=$(median_ms cp_meta "rm -rf $(q "$dir-cp")" "${copy_all[@]}")
row "picnote -q /c --in-place --strip" "$t_picnote" "-"
row "exiftool -all= -overwrite_original" "$t_exiftool" "-"
row "gifsicle -b --no-comments --no-extensions" "$t_gifsicle" "-"
row "cp -r (the same files copied)" "$t_cp" "-"
echo "ratio exiftool/picnote: $(ratio "$(wall "$t_exiftool")" "$(wall "$t_picnote")")"
echo "ratio gifsicle/picnote: $(ratio "$(wall "$t_gifsicle")" "$(wall "$t_picnote")")"
echo "ratio picnote/cp -r:    $(ratio "$(wall "$t_picnote")" "$(wall "$t_cp")")"

# Over files already stripped: every copy is the same bytes, and each file
# is left as it was.
sh -c "$fresh" && "${strip_picnote[@]}"
t_again=$(median_ms strip_again "true" "${strip_picnote[@]}")
row "the same again (files left untouched)" "$t_again" "-"
echo "ratio untouched/cp -r:  $(ratio "$(wall "$t_again")" "$(wall "$t_cp")")"

# What each tool left: one file of each kind, stripped by each tool from the
# same source, checked for metadata and against the source's frames.
echo
echo "== what is left (one file of each kind)"
check=$work/strip-check && rm -rf "$check" && mkdir -p "$check"
for k in 0 1 2 3; do
  src=$meta/$(printf 'pic%05d.gif' "$k")
  for tool in picnote exiftool gifsicle; do cp "$src" "$check/$tool-$k.gif"; done
  "$picnote" -q /c --in-place --strip "$check/picnote-$k.gif"
  exiftool -q -all= -overwrite_original "$check/exiftool-$k.gif"
  gifsicle -b --no-comments --no-extensions "$check/gifsicle-$k.gif"
done
for tool in picnote exiftool gifsicle; do
  tags=0 frames=0 loops=0 bytes=0
  for k in 0 1 2 3; do
    out=$check/$tool-$k.gif src=$meta/$(printf 'pic%05d.gif' "$k")
    [ -n "$(exiftool -s -Comment -XMP:All "$out")" ] && tags=$((tags + 1))
    cmp -s <(convert "$src" -coalesce rgba:-) <(convert "$out" -coalesce rgba:-) ||
      frames=$((frames + 1))
    [ "$(identify -format '%T %D\n' "$src"; identify -verbose "$src" | grep -c Iterations:)" = \
      "$(identify -format '%T %D\n' "$out"; identify -verbose "$out" | grep -c Iterations:)" ] ||
      loops=$((loops + 1))
    bytes=$((bytes + $(stat -c %s "$out")))
  done
  printf '%-9s files with a comment or XMP left: %d of 4; frames changed: %d; timing or loop changed: %d; %d bytes\n' \
    "$tool" "$tags" "$frames" "$loops" "$bytes"
done
same=0
for k in 0 1 2 3; do
  cmp -s "$check/picnote-$k.gif" "$check/exiftool-$k.gif" && same=$((same + 1))
done
echo "picnote's stripped file is exiftool's byte for byte: $same of 4"
