#!/usr/bin/env python3
"""Draws the tray icon's pictures into icons/tray/<id>.png (32 x 32, RGBA).

One picture per state, and the frames of the two animations: 256-263 while
analysing, 266-284 while synchronising. Run it again after changing a colour.
"""
import math
import os
import struct
import sys
import zlib

SIZE = 32
SAMPLES = 4  # per axis, for smooth edges


def png(path, pixels):
    rows = b"".join(b"\0" + bytes(row) for row in pixels)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        out.write(chunk(b"IEND", b""))


def draw(shapes):
    """shapes: functions (x, y) -> (r, g, b) or None, painted in order."""
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = None
                    for shape in shapes:
                        colour = shape(x, y) or colour
                    if colour:
                        for i in range(3):
                            acc[i] += colour[i]
                        acc[3] += 255
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha:
                row += [round(acc[i] / (acc[3] / 255)) for i in range(3)] + [round(alpha)]
            else:
                row += [0, 0, 0, 0]
        pixels.append(row)
    return pixels


def disc(colour, radius=14.0):
    return lambda x, y: colour if math.hypot(x - 16, y - 16) <= radius else None


def ring(colour, inner, outer, start=0.0, sweep=2 * math.pi):
    def shape(x, y):
        r = math.hypot(x - 16, y - 16)
        if not inner <= r <= outer:
            return None
        angle = (math.atan2(y - 16, x - 16) - start) % (2 * math.pi)
        return colour if angle <= sweep else None
    return shape


def box(colour, left, top, right, bottom):
    return lambda x, y: colour if left <= x <= right and top <= y <= bottom else None


def dot(colour, angle, distance=8.5, radius=3.0):
    cx, cy = 16 + distance * math.cos(angle), 16 + distance * math.sin(angle)
    return lambda x, y: colour if math.hypot(x - cx, y - cy) <= radius else None


WHITE = (255, 255, 255)
GREY = (128, 134, 140)
GREEN = (46, 160, 67)
BLUE = (33, 111, 219)
RED = (207, 34, 46)
AMBER = (219, 145, 20)


def pictures():
    yield 250, [disc(GREY), disc(WHITE, 9), disc(GREY, 5)]
    yield 252, [disc(GREEN), ring(WHITE, 6, 9)]
    yield 254, [disc(GREY), ring(WHITE, 6, 9), box(GREY, 6, 14, 26, 18)]
    for frame in range(8):
        yield 256 + frame, [disc(BLUE), dot(WHITE, frame * 2 * math.pi / 8)]
    for frame in range(19):
        yield 266 + frame, [disc(GREEN), ring(WHITE, 6, 10, frame * 2 * math.pi / 19, 4.2)]
    yield 286, [disc(BLUE), box(WHITE, 14.5, 14, 17.5, 24), box(WHITE, 14.5, 8, 17.5, 11)]
    yield 288, [disc(RED), box(WHITE, 14.5, 7, 17.5, 19), box(WHITE, 14.5, 21, 17.5, 24)]
    yield 290, [disc(AMBER), box(WHITE, 10, 9, 14, 23), box(WHITE, 18, 9, 22, 23)]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "icons", "tray")
    os.makedirs(folder, exist_ok=True)
    for number, shapes in pictures():
        png(os.path.join(folder, f"{number}.png"), draw(shapes))


if __name__ == "__main__":
    main()
