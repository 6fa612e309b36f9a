#!/usr/bin/env python3
"""Draws the Tarnwell icon: a rounded tile in the interface's blue-to-green accent with a
white "T" whose stem ends in a check mark. Writes tarnwell.png (512 x 512, 8-bit RGBA)
and default-32.rgba (32 x 32 raw RGBA, the fallback window icon).

Run from this folder: python3 draw_icon.py
"""
import math
import struct
import zlib

TOP = (0x4F, 0x79, 0xFF)     # interface accent (tasks)
BOTTOM = (0x00, 0xB8, 0x94)  # interface accent (personal to-dos)


def rounded_box(x, y, cx, cy, half_w, half_h, radius):
    """Signed distance to a rounded rectangle (negative inside)."""
    qx = abs(x - cx) - half_w + radius
    qy = abs(y - cy) - half_h + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment(x, y, ax, ay, bx, by, width):
    """Signed distance to a thick line segment with round caps."""
    px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
    t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - vx * t, py - vy * t) - width / 2


def coverage(distance, pixel):
    """Anti-aliased coverage of a shape edge one pixel wide."""
    return max(0.0, min(1.0, 0.5 - distance / pixel))


def pixel_colour(u, v, pixel):
    """Colour at unit coordinates (u, v) in [0, 1]; pixel is one pixel in unit size."""
    tile = coverage(rounded_box(u, v, 0.5, 0.5, 0.46, 0.46, 0.11), pixel)
    if tile == 0.0:
        return (0, 0, 0, 0)
    mix = (u + v) / 2
    base = [TOP[i] * (1 - mix) + BOTTOM[i] * mix for i in range(3)]
    # a soft highlight at the top left gives the tile some depth
    glow = max(0.0, 1.0 - math.hypot(u - 0.25, v - 0.2) / 0.6) * 0.18
    base = [c + (255 - c) * glow for c in base]
    mark = max(
        coverage(rounded_box(u, v, 0.5, 0.27, 0.27, 0.055, 0.05), pixel),  # bar of the T
        coverage(segment(u, v, 0.5, 0.3, 0.5, 0.58, 0.11), pixel),         # stem
        coverage(segment(u, v, 0.5, 0.72, 0.34, 0.6, 0.085), pixel),       # check, short arm
        coverage(segment(u, v, 0.5, 0.72, 0.74, 0.48, 0.085), pixel),      # check, long arm
    )
    rgb = [round(c * (1 - mark) + 255 * mark) for c in base]
    return (rgb[0], rgb[1], rgb[2], round(255 * tile))


def render(size, samples):
    """RGBA rows, supersampled samples x samples per pixel."""
    rows = []
    pixel = 1.0 / size
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = pixel_colour((x + (sx + 0.5) / samples) * pixel,
                                              (y + (sy + 0.5) / samples) * pixel, pixel)
                    acc = [acc[0] + r * a, acc[1] + g * a, acc[2] + b * a, acc[3] + a]
            alpha = acc[3] / (samples * samples)
            rgb = [round(c / acc[3]) if acc[3] else 0 for c in acc[:3]]
            row += bytes(rgb + [round(alpha)])
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    with open("tarnwell.png", "wb") as out:
        out.write(png(render(512, 2), 512))
    with open("default-32.rgba", "wb") as out:
        out.write(b"".join(render(32, 4)))
