# Test files shared by the benchmark scripts, made once in $work when
# missing: a large single-image GIF of random noise (at least 40 MB) and
# 5000 small GIFs of four kinds, two of them with comments. Sourced with
# $work set.

big=$work/big.gif
min_big=$((40 * 1000 * 1000))
if [ ! -f "$big" ] || [ "$(stat -c %s "$big")" -lt "$min_big" ]; then
  echo "making $big (random noise, 256 colours; takes a minute) ..."
  side=6000
  while :; do
    convert -size ${side}x${side} xc: +noise Random -colors 256 "$big"
    [ "$(stat -c %s "$big")" -ge "$min_big" ] && break
    side=$((side + 1000))
  done
fi

# Small GIFs: a few kinds (with and without comments, one animated), copied
# under many names. 5000 serve both the create and the scan benchmarks.
small=$work/small
small_count=5000
if [ "$(find "$small" -name '*.gif' 2>/dev/null | wc -l)" -ne "$small_count" ]; then
  echo "making $small_count small GIFs in $small ..."
  rm -rf "$small" && mkdir -p "$small"
  kinds=$work/kinds && mkdir -p "$kinds"
  convert -size 64x48 plasma:fractal -colors 64 -set comment 'a note' "$kinds/0.gif"
  convert -size 32x32 gradient:red-blue -colors 32 "$kinds/1.gif"
  convert -delay 10 -size 24x24 xc:red xc:green xc:blue -set comment 'frames' \
    -loop 0 "$kinds/2.gif"
  convert -size 120x80 xc: +noise Random -colors 128 "$kinds/3.gif"
  for ((i = 0; i < small_count; i++)); do
    cp "$kinds/$((i % 4)).gif" "$small/$(printf 'pic%05d.gif' "$i")"
  done
fi

# A 1 GiB GIF: one image whose data is 1024 runs of 1 MiB, each of 255-byte
# sub-blocks, and the comment at the end, so that every command walks the
# whole file. Made with python3 (the noise of the runs is no valid LZW data,
# which no picnote command looks at).
huge=$work/huge.gif
if [ ! -f "$huge" ]; then
  need python3 "apt-get install python3"
  echo "making $huge (1 GiB) ..."
  python3 - "$huge" <<'PY'
import os, struct, sys
side = 4096
head = b"GIF89a" + struct.pack("<HHBBB", side, side, 0xF7, 0, 0)
head += bytes(range(256)) * 3
head += b"\x2c" + struct.pack("<HHHHB", 0, 0, side, side, 0) + b"\x08"
noise = os.urandom(255 * 4112)
run = b"".join(b"\xff" + noise[i:i + 255] for i in range(0, len(noise), 255))
comment = b"huge benchmark comment"
tail = b"\x00\x21\xfe" + bytes([len(comment)]) + comment + b"\x00\x3b"
with open(sys.argv[1] + ".part", "wb") as out:
    out.write(head)
    for _ in range(1024):
        out.write(run)
    out.write(tail)
os.rename(sys.argv[1] + ".part", sys.argv[1])
PY
fi
