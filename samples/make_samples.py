#!/usr/bin/env python3
"""Writes the sample GIFs of this folder byte by byte.

The image data is LZW in its simplest valid form: codes one byte wide (a
minimum code size of 7) with a clear code before the table would grow, so any
decoder reads it and no compressor is needed.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chain(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        piece = data[i:i + 255]
        out += bytes([len(piece)]) + piece
    return bytes(out + b"\0")


def palette(entries=128):
    out = bytearray()
    for i in range(entries):
        out += bytes([(i * 2) & 0xFF, (255 - i * 2) & 0xFF, (i * 5) & 0xFF])
    return bytes(out)


def lzw_bytes(pixels):
    """Pixels below 128 as LZW codes of 8 bits: clear, up to 120 codes, ..."""
    clear, end = 128, 129
    out = bytearray()
    for i in range(0, len(pixels), 120):
        out.append(clear)
        out += bytes(pixels[i:i + 120])
    out.append(end)
    return bytes([7]) + chain(bytes(out))


def header(version, width, height, table=True):
    packed = 0xF6 if table else 0x06  # 128 entries
    head = b"GIF" + version + struct.pack("<HHBBB", width, height, packed, 0, 0)
    return head + (palette() if table else b"")


def image(width, height, pixels, interlaced=False, left=0, top=0):
    packed = 0x40 if interlaced else 0x00
    desc = b"," + struct.pack("<HHHHB", left, top, width, height, packed)
    return desc + lzw_bytes(pixels)


def comment(text):
    return b"\x21\xFE" + chain(text)


def gradient(width, height, shift=0):
    return [((x + y + shift) * 3) % 128 for y in range(height) for x in range(width)]


def graphic_control(delay):
    return b"\x21\xF9\x04\x04" + struct.pack("<H", delay) + b"\x00\x00"


def netscape_loop():
    return b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    write("sunrise.gif",
          header(b"89a", 32, 16) +
          comment(b"Sunrise over the harbour\r\nTaken in the summer of 1994") +
          image(32, 16, gradient(32, 16)) + b";")
    write("harbour87.gif",
          header(b"87a", 16, 16) + image(16, 16, gradient(16, 16, 5)) + b";")
    write("weave.gif",
          header(b"89a", 24, 12) + image(24, 12, gradient(24, 12, 9), True) +
          comment(b"Interlaced weave pattern") + b";")
    write("beacon.gif",
          header(b"89a", 20, 20) + netscape_loop() +
          comment(b"Lighthouse beacon, two frames") +
          graphic_control(50) + image(20, 20, gradient(20, 20)) +
          graphic_control(50) + image(20, 20, gradient(20, 20, 64)) + b";")
    write("plain640.gif",
          header(b"89a", 640, 480) + image(8, 8, gradient(8, 8), left=4, top=4) +
          b";")
    write("note.txt", b"A new comment written by PICNOTE\r\n\x1a")


if __name__ == "__main__":
    main()
