#!/usr/bin/env python3
"""Writes earth.gif: the about box's turning globe, drawn and encoded here.

A lit sphere with made-up continents and polar caps turns once in 24 frames
(0.1 s each, looping). Pixels off the globe use the transparent index 0, so
the player's grey background shows round it. Run it to remake the file:
    python3 commondlg/art/make_earth.py commondlg/art/earth.gif
"""
import math
import random
import struct
import sys

SIZE = 64
FRAMES = 24
LEVELS = 8

# Continents: blobs on the sphere, placed by a fixed seed so the file is the
# same on every run.
rng = random.Random(1998)
BLOBS = [(rng.uniform(0, 2 * math.pi), rng.uniform(-1.0, 1.0), rng.uniform(0.25, 0.6)) for _ in range(14)]


def is_land(lon, lat):
    for blon, blat, radius in BLOBS:
        d = math.acos(max(-1.0, min(1.0, math.sin(lat) * math.sin(blat) +
                                    math.cos(lat) * math.cos(blat) * math.cos(lon - blon))))
        wobble = 0.08 * math.sin(5 * lon + 3 * blon) * math.cos(4 * lat)
        if d < radius + wobble:
            return True
    return False


def palette():
    colours = [(128, 128, 128)]  # 0: transparent
    bases = [(20, 60, 160), (40, 130, 50), (235, 240, 245)]  # sea, land, ice
    for base in bases:
        for level in range(LEVELS):
            k = 0.25 + 0.75 * level / (LEVELS - 1)
            colours.append(tuple(min(255, int(c * k)) for c in base))
    while len(colours) < 32:
        colours.append((0, 0, 0))
    return colours


def frame(turn):
    light = (-0.5, -0.55, 0.67)
    r = SIZE / 2 - 1
    pixels = bytearray(SIZE * SIZE)
    for y in range(SIZE):
        for x in range(SIZE):
            nx = (x + 0.5 - SIZE / 2) / r
            ny = (y + 0.5 - SIZE / 2) / r
            d2 = nx * nx + ny * ny
            if d2 > 1.0:
                continue
            nz = math.sqrt(1.0 - d2)
            lat = math.asin(-ny)
            lon = (math.atan2(nx, nz) + turn) % (2 * math.pi)
            lit = max(0.0, nx * light[0] + ny * light[1] + nz * light[2])
            level = min(LEVELS - 1, int((0.15 + 0.85 * lit) * LEVELS))
            kind = 2 if abs(lat) > 1.2 else (1 if is_land(lon, lat) else 0)
            pixels[y * SIZE + x] = 1 + kind * LEVELS + level
    return pixels


def lzw(pixels, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, acc, nbits = bytearray(), 0, 0
    width, next_code, table = min_size + 1, end + 1, {}

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 255)
            acc >>= 8
            nbits -= 8

    emit(clear)
    prefix = pixels[0]
    for p in pixels[1:]:
        key = (prefix, p)
        if key in table:
            prefix = table[key]
            continue
        emit(prefix)
        table[key] = next_code
        next_code += 1
        if next_code == 4096:
            emit(clear)
            width, next_code, table = min_size + 1, end + 1, {}
        elif next_code > (1 << width) and width < 12:
            width += 1
        prefix = p
    emit(prefix)
    emit(end)
    if nbits:
        out.append(acc & 255)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes([min_size]) + bytes(blocks) + b"\0"


def main(path):
    colours = palette()
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", SIZE, SIZE, 0xF4, 0, 0)  # 32-entry global table
    for c in colours:
        gif += bytes(c)
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for f in range(FRAMES):
        gif += b"\x21\xF9\x04\x05" + struct.pack("<H", 10) + b"\x00\x00"  # keep, transparent 0
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        gif += lzw(frame(2 * math.pi * f / FRAMES), 5)
    gif += b"\x3B"
    with open(path, "wb") as out:
        out.write(gif)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "earth.gif")
