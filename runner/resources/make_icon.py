#!/usr/bin/env python3
"""Draws Quorvel's icon (a shield with a check mark on a rounded tile) into app_icon.ico."""
import math
import struct
import sys


def inside_rounded(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_shield(x, y, size):
    u = x / size
    v = y / size
    if v < 0.2 or v > 0.84:
        return False
    half = 0.3 if v < 0.55 else 0.3 * math.sqrt(max(0.0, 1 - ((v - 0.55) / 0.29) ** 2))
    return abs(u - 0.5) <= half


def near_check(x, y, size):
    u = x / size
    v = y / size
    def dist(ax, ay, bx, by):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(u - (ax + t * dx), v - (ay + t * dy))
    return min(dist(0.36, 0.5, 0.46, 0.62), dist(0.46, 0.62, 0.66, 0.38)) < 0.045


def pixel(x, y, size):
    px, py = x + 0.5, y + 0.5
    if not inside_rounded(px, py, size, size * 0.2):
        return (0, 0, 0, 0)
    if inside_shield(px, py, size):
        if near_check(px, py, size):
            return (255, 255, 255, 255)
        return (80, 200, 140, 255)
    t = py / size
    return (int(40 + 30 * t), int(50 + 20 * t), int(120 + 60 * t), 255)


def bitmap(size):
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = b"".join(struct.pack("BBBB", b, g, r, a) for (r, g, b, a) in (pixel(x, y, size) for x in range(size)))
        rows.append(row)
    mask_row = b"\0" * (((size + 31) // 32) * 4)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + mask_row * size


def main(path):
    sizes = [16, 32, 48]
    images = [bitmap(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
