#!/usr/bin/env python3
"""Draws the display's placeholder icons and pictures as PNG files.

The product ships its own artwork; these stand-ins only need the right names and sizes so that
the screens lay out as they will on the station. Icons are single-colour line drawings on a
transparent background (the display tints them with the text colour of their widget); pictures
are simple flat drawings.

Usage: make_placeholder_art.py [ASSET_DIR]   (default: <repo>/assets)
Only the Python standard library is used (zlib for the PNG data).
"""

import argparse
import math
import os
import struct
import zlib

# ---------------------------------------------------------------------------------------------
# PNG output


def write_png(path, width, height, rgba):
    """rgba: bytearray of width*height*4 bytes, straight alpha."""
    stride = width * 4
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter: none
        raw += rgba[y * stride:(y + 1) * stride]

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------------------------------------
# Signed-distance shapes (pixel units; negative inside). Coverage of a pixel is 0.5 - distance,
# clamped to 0..1, which gives one pixel of anti-aliasing.


def sd_segment(ax, ay, bx, by, radius):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def f(px, py):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
        return math.hypot(px - ax - t * dx, py - ay - t * dy) - radius

    box = (min(ax, bx) - radius, min(ay, by) - radius, max(ax, bx) + radius, max(ay, by) + radius)
    return f, box


def sd_disc(cx, cy, r):
    return (lambda px, py: math.hypot(px - cx, py - cy) - r), (cx - r, cy - r, cx + r, cy + r)


def sd_ring(cx, cy, r, width):
    half = width / 2.0
    return (lambda px, py: abs(math.hypot(px - cx, py - cy) - r) - half), (
        cx - r - half, cy - r - half, cx + r + half, cy + r + half)


def sd_arc(cx, cy, r, width, start_deg, end_deg):
    """Ring part from start to end angle (degrees, 0 = right, counter-clockwise, y up)."""
    half = width / 2.0
    a0, a1 = math.radians(start_deg), math.radians(end_deg)
    ends = [(cx + r * math.cos(a), cy - r * math.sin(a)) for a in (a0, a1)]

    def f(px, py):
        a = math.atan2(-(py - cy), px - cx)
        while a < a0:
            a += 2 * math.pi
        if a <= a1:
            return abs(math.hypot(px - cx, py - cy) - r) - half
        return min(math.hypot(px - ex, py - ey) for ex, ey in ends) - half

    return f, (cx - r - half, cy - r - half, cx + r + half, cy + r + half)


def sd_round_rect(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hw, hh = (x1 - x0) / 2.0, (y1 - y0) / 2.0

    def f(px, py):
        qx = abs(px - cx) - hw + radius
        qy = abs(py - cy) - hh + radius
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return f, (x0, y0, x1, y1)


def sd_round_rect_outline(x0, y0, x1, y1, radius, width):
    inner, box = sd_round_rect(x0, y0, x1, y1, radius)
    half = width / 2.0
    return (lambda px, py: abs(inner(px, py)) - half), (x0 - half, y0 - half, x1 + half, y1 + half)


def sd_polygon(points):
    n = len(points)

    def f(px, py):
        d = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            dx, dy = bx - ax, by - ay
            length2 = dx * dx + dy * dy
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
            d = min(d, math.hypot(px - ax - t * dx, py - ay - t * dy))
            if (ay > py) != (by > py) and px < ax + (py - ay) * dx / dy:
                inside = not inside
        return -d if inside else d

    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return f, (min(xs), min(ys), max(xs), max(ys))


def sd_polyline(points, radius):
    parts = [sd_segment(points[i][0], points[i][1], points[i + 1][0], points[i + 1][1], radius)
             for i in range(len(points) - 1)]
    return sd_union(parts)


def sd_union(parts):
    fs = [p[0] for p in parts]
    box = (min(p[1][0] for p in parts), min(p[1][1] for p in parts),
           max(p[1][2] for p in parts), max(p[1][3] for p in parts))
    return (lambda px, py: min(f(px, py) for f in fs)), box


# ---------------------------------------------------------------------------------------------
# Canvas


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]  # straight RGBA, 0..1

    def _each(self, shape):
        f, (x0, y0, x1, y1) = shape
        for y in range(max(0, int(y0) - 2), min(self.height, int(math.ceil(y1)) + 2)):
            for x in range(max(0, int(x0) - 2), min(self.width, int(math.ceil(x1)) + 2)):
                cov = 0.5 - f(x + 0.5, y + 0.5)
                if cov > 0.0:
                    yield self.px[y * self.width + x], min(cov, 1.0)

    def paint(self, shape, colour, opacity=1.0):
        r, g, b = (c / 255.0 for c in hex_colour(colour))
        for p, cov in self._each(shape):
            a = cov * opacity
            out_a = a + p[3] * (1.0 - a)
            if out_a <= 0.0:
                continue
            for i, c in enumerate((r, g, b)):
                p[i] = (c * a + p[i] * p[3] * (1.0 - a)) / out_a
            p[3] = out_a

    def erase(self, shape):
        for p, cov in self._each(shape):
            p[3] *= (1.0 - cov)

    def save(self, path):
        data = bytearray()
        for p in self.px:
            data += bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in p)
        write_png(path, self.width, self.height, data)


# ---------------------------------------------------------------------------------------------
# Icons: 32 x 32 (the station bar's is 24 x 24), one colour, 2.5-pixel strokes. The drawing
# colour is the display's text colour; widgets tint the icons anyway.

INK = "#424E54"
W = 1.25  # stroke half width


def icon(size=32):
    return Canvas(size, size)


def arrow(c, points_to):
    # Shaft and head of an arrow in the 32 x 32 box.
    if points_to == "up":
        c.paint(sd_union([sd_segment(16, 27, 16, 6, W), sd_polyline([(7, 15), (16, 6), (25, 15)], W)]), INK)
    elif points_to == "down":
        c.paint(sd_union([sd_segment(16, 5, 16, 26, W), sd_polyline([(7, 17), (16, 26), (25, 17)], W)]), INK)
    else:  # left
        c.paint(sd_union([sd_segment(27, 16, 6, 16, W), sd_polyline([(15, 7), (6, 16), (15, 25)], W)]), INK)


def bolt(cx, cy, s):
    pts = [(0.15, -1.0), (-0.55, 0.12), (-0.02, 0.12), (-0.18, 1.0), (0.55, -0.2), (0.02, -0.2)]
    return sd_polygon([(cx + x * s, cy + y * s) for x, y in pts])


def make_icons(out):
    c = icon()  # globe
    c.paint(sd_ring(16, 16, 12, 2.5), INK)
    c.paint(sd_segment(4.5, 16, 27.5, 16, W), INK)
    c.paint(sd_segment(6.5, 10, 25.5, 10, 1.0), INK)
    c.paint(sd_segment(6.5, 22, 25.5, 22, 1.0), INK)
    c.paint(sd_arc(26, 16, 14.5, 2.0, 145, 215), INK)
    c.paint(sd_arc(6, 16, 14.5, 2.0, -35, 35), INK)
    c.save(os.path.join(out, "languages.png"))

    c = icon()  # battery
    c.paint(sd_round_rect_outline(3, 9, 26, 23, 2.5, 2.5), INK)
    c.paint(sd_round_rect(26, 13, 29.5, 19, 1.0), INK)
    c.paint(sd_round_rect(6.5, 12.5, 11.5, 19.5, 1.0), INK)
    c.paint(sd_round_rect(13.5, 12.5, 18.5, 19.5, 1.0), INK)
    c.save(os.path.join(out, "battery.png"))

    c = icon(24)  # charging station, for the station bar
    c.paint(sd_round_rect_outline(4, 3, 14, 21, 2.0, 2.0), INK)
    c.paint(sd_segment(2, 21.5, 16, 21.5, 1.0), INK)
    c.paint(bolt(9, 12, 5.5), INK)
    c.paint(sd_polyline([(14, 9), (18, 9), (19.5, 11), (19.5, 17), (21, 18.5)], 1.0), INK)
    c.save(os.path.join(out, "ev-station.png"))

    c = icon()  # check mark
    c.paint(sd_polyline([(6, 16.5), (13, 23.5), (26, 9)], 1.6), INK)
    c.save(os.path.join(out, "select.png"))

    c = icon()  # contactless card
    c.paint(sd_disc(8, 24, 2.5), INK)
    for r in (7.5, 13, 18.5):
        c.paint(sd_arc(8, 24, r, 2.5, 5, 85), INK)
    c.save(os.path.join(out, "rfid.png"))

    c = icon()  # bank card
    c.paint(sd_round_rect_outline(3, 7, 29, 25, 3, 2.5), INK)
    c.paint(sd_round_rect(3, 11, 29, 15, 0), INK)
    c.paint(sd_segment(7, 20.5, 14, 20.5, W), INK)
    c.save(os.path.join(out, "credit-card.png"))

    c = icon()  # cancel: a cross in a circle
    c.paint(sd_ring(16, 16, 12, 2.5), INK)
    c.paint(sd_segment(11, 11, 21, 21, W), INK)
    c.paint(sd_segment(21, 11, 11, 21, W), INK)
    c.save(os.path.join(out, "cancel.png"))

    c = icon()  # close: a plain cross
    c.paint(sd_segment(7, 7, 25, 25, 1.5), INK)
    c.paint(sd_segment(25, 7, 7, 25, 1.5), INK)
    c.save(os.path.join(out, "close.png"))

    c = icon()  # energy: lightning bolt
    c.paint(bolt(16, 16, 13), INK)
    c.save(os.path.join(out, "energy.png"))

    c = icon()  # stopwatch
    c.paint(sd_ring(16, 18, 11, 2.5), INK)
    c.paint(sd_segment(16, 18, 16, 11, W), INK)
    c.paint(sd_segment(16, 18, 20.5, 21, W), INK)
    c.paint(sd_segment(13, 3.5, 19, 3.5, W), INK)
    c.paint(sd_segment(16, 3.5, 16, 7, W), INK)
    c.paint(sd_segment(25, 7, 27, 9, W), INK)
    c.save(os.path.join(out, "timer.png"))

    c = icon()  # alternating current: a sine wave in a circle
    c.paint(sd_ring(16, 16, 12, 2.5), INK)
    wave = [(9 + i * 0.5, 16 - 4.5 * math.sin((i * 0.5) / 14.0 * 2 * math.pi)) for i in range(29)]
    c.paint(sd_polyline(wave, 1.1), INK)
    c.save(os.path.join(out, "power_ac.png"))

    c = icon()  # stop: a square in a circle
    c.paint(sd_ring(16, 16, 12, 2.5), INK)
    c.paint(sd_round_rect(11, 11, 21, 21, 1.5), INK)
    c.save(os.path.join(out, "stop.png"))

    c = icon()
    arrow(c, "up")
    c.save(os.path.join(out, "up.png"))
    c = icon()
    arrow(c, "down")
    c.save(os.path.join(out, "down.png"))
    c = icon()
    arrow(c, "left")
    c.save(os.path.join(out, "back.png"))

    c = icon()  # details: an "i" in a circle
    c.paint(sd_ring(16, 16, 12, 2.5), INK)
    c.paint(sd_disc(16, 10, 1.9), INK)
    c.paint(sd_segment(16, 14.5, 16, 22.5, 1.4), INK)
    c.save(os.path.join(out, "details.png"))


# ---------------------------------------------------------------------------------------------
# Pictures

BLUE = "#007BC1"
DARK = "#424E54"
GREY = "#B9BFC2"
LIGHT = "#DDE2E4"
WHITE = "#FFFFFF"
RED = "#CA3C3D"
YELLOW = "#F2C230"


def car(c, x, y, body=BLUE):
    """A side view of a car, 190 x 80, top-left at (x, y)."""
    c.paint(sd_polygon([(x + 5, y + 62), (x + 5, y + 42), (x + 18, y + 36), (x + 50, y + 32), (x + 75, y + 8),
                        (x + 130, y + 8), (x + 155, y + 32), (x + 182, y + 38), (x + 190, y + 48),
                        (x + 190, y + 62)]), body)
    c.paint(sd_polygon([(x + 62, y + 32), (x + 80, y + 15), (x + 100, y + 15), (x + 100, y + 32)]), WHITE)
    c.paint(sd_polygon([(x + 108, y + 32), (x + 108, y + 15), (x + 127, y + 15), (x + 145, y + 32)]), WHITE)
    for wx in (x + 45, x + 150):
        c.paint(sd_disc(wx, y + 62, 17), DARK)
        c.paint(sd_disc(wx, y + 62, 7), GREY)


def plug(c, x, y):
    """A charging plug pointing left, its tip at (x, y)."""
    c.paint(sd_round_rect(x, y - 10, x + 26, y + 10, 4), DARK)
    c.paint(sd_segment(x - 8, y - 5, x, y - 5, 2), DARK)
    c.paint(sd_segment(x - 8, y + 5, x, y + 5, 2), DARK)


def make_images(out):
    # Tap a card on the reader.
    c = Canvas(280, 200)
    c.paint(sd_round_rect(150, 40, 260, 196, 14), LIGHT)
    c.paint(sd_round_rect_outline(150, 40, 260, 196, 14, 4), DARK)
    for r in (14, 26, 38):
        c.paint(sd_arc(205, 118, r, 5, 30, 150), DARK)
    c.paint(sd_disc(205, 118, 5), DARK)
    card = [(10, 52), (118, 8), (150, 86), (42, 130)]
    c.paint(sd_polygon(card), BLUE)
    c.paint(sd_polygon([(36, 66), (60, 56), (68, 74), (44, 84)]), YELLOW)
    c.save(os.path.join(out, "cardtap.png"))

    # The card being read; the screen draws a turning spinner over the white ring.
    # The spinner's centre lies 85 pixels left of and 68 above the picture's centre.
    c = Canvas(280, 230)
    c.paint(sd_round_rect(4, 4, 276, 226, 18), BLUE)
    c.paint(sd_disc(55, 47, 42), WHITE)
    c.paint(sd_disc(55, 47, 33), BLUE)
    c.paint(sd_round_rect(170, 50, 230, 96, 8), YELLOW)
    c.paint(sd_segment(40, 150, 236, 150, 5), WHITE, 0.8)
    c.paint(sd_segment(40, 178, 170, 178, 5), WHITE, 0.8)
    c.save(os.path.join(out, "rfidcard.png"))

    # Connect the cable to the car.
    c = Canvas(300, 200)
    car(c, 10, 80)
    c.paint(sd_polyline([(296, 20), (270, 20), (250, 60), (250, 100), (236, 112)], 4), DARK)
    plug(c, 214, 112)
    c.paint(sd_polyline([(255, 150), (215, 150)], 3), BLUE)
    c.paint(sd_polyline([(225, 140), (215, 150), (225, 160)], 3), BLUE)
    c.save(os.path.join(out, "connect-car.png"))

    # Take the cable away from the car.
    c = Canvas(300, 200)
    car(c, 10, 80)
    c.paint(sd_polyline([(296, 20), (275, 20), (270, 60), (270, 86), (262, 96)], 4), DARK)
    plug(c, 246, 96)
    c.paint(sd_polyline([(235, 150), (285, 150)], 3), BLUE)
    c.paint(sd_polyline([(275, 140), (285, 150), (275, 160)], 3), BLUE)
    c.save(os.path.join(out, "remove-car.png"))

    # Car with the cable plugged in.
    c = Canvas(300, 200)
    car(c, 10, 80)
    c.paint(sd_polyline([(296, 20), (262, 20), (250, 60), (250, 118), (226, 128)], 4), DARK)
    plug(c, 200, 128)
    c.paint(bolt(130, 40, 30), YELLOW)
    c.save(os.path.join(out, "car-connected.png"))

    # A spanner.
    c = Canvas(180, 180)
    c.paint(sd_segment(36, 144, 112, 68, 13), DARK)
    c.paint(sd_disc(124, 56, 36), DARK)
    c.erase(sd_polygon([(124, 56), (176, 40), (176, 4), (140, 4)]))
    c.erase(sd_disc(124, 56, 14))
    c.paint(sd_disc(36, 144, 7), GREY)
    c.save(os.path.join(out, "wrench.png"))

    # Red exclamation mark.
    c = Canvas(160, 160)
    c.paint(sd_disc(80, 80, 76), RED)
    c.paint(sd_segment(80, 36, 80, 94, 9), WHITE)
    c.paint(sd_disc(80, 121, 10), WHITE)
    c.save(os.path.join(out, "red-exclamation-mark.png"))

    # Emergency-stop button.
    c = Canvas(200, 200)
    c.paint(sd_disc(100, 100, 96), YELLOW)
    c.paint(sd_ring(100, 100, 96, 3), DARK)
    c.paint(sd_disc(100, 100, 62), "#A32627")
    c.paint(sd_disc(96, 94, 54), RED)
    c.paint(sd_arc(96, 94, 40, 6, 100, 170), WHITE, 0.6)
    c.save(os.path.join(out, "emergency-stop.png"))


def main():
    parser = argparse.ArgumentParser(description="Draws the display's placeholder icons and pictures.")
    parser.add_argument("asset_dir", nargs="?", help="folder of icons/ and images/ (default: <repo>/assets)",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets"))
    root = parser.parse_args().asset_dir
    icons = os.path.join(root, "icons")
    images = os.path.join(root, "images")
    os.makedirs(icons, exist_ok=True)
    os.makedirs(images, exist_ok=True)
    make_icons(icons)
    make_images(images)


if __name__ == "__main__":
    main()
