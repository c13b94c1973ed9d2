#!/usr/bin/env python3
"""Draws the setup program's pictures as 24-bit BMP files, magenta where
they are transparent. Run it in this folder after changing a picture; the
BMP files are committed and compiled into the program as resources."""
import math
import struct

CLEAR = (255, 0, 255)


def save(name, pixels):
    height, width = len(pixels), len(pixels[0])
    row = (width * 3 + 3) & ~3
    body = bytearray()
    for line in reversed(pixels):
        raw = b"".join(bytes((b, g, r)) for r, g, b in line)
        body += raw + b"\0" * (row - len(raw))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(name + ".bmp", "wb") as out:
        out.write(header + info + body)


def canvas(size):
    return [[CLEAR] * size for _ in range(size)]


def box(pixels, left, top, right, bottom, colour):
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            pixels[y][x] = colour


def outline(pixels, left, top, right, bottom, colour):
    for x in range(left, right + 1):
        pixels[top][x] = pixels[bottom][x] = colour
    for y in range(top, bottom + 1):
        pixels[y][left] = pixels[y][right] = colour


DARK = (64, 64, 64)

folder = canvas(16)
box(folder, 1, 4, 6, 5, (230, 190, 60))
box(folder, 1, 5, 14, 13, (250, 210, 80))
outline(folder, 1, 5, 14, 13, (150, 110, 20))
save("folder", folder)

view = canvas(16)
box(view, 3, 1, 12, 14, (255, 255, 255))
outline(view, 3, 1, 12, 14, DARK)
for y in (4, 6, 8, 10, 12):
    box(view, 5, y, 10, y, (90, 90, 160))
save("view", view)

tools = canvas(16)
for i in range(3, 14):
    box(tools, i - 1, 16 - i - 1, i, 16 - i, (110, 110, 120))
for y in range(16):
    for x in range(16):
        if 2.0 <= math.hypot(x - 11.5, y - 3.5) <= 3.6:
            tools[y][x] = (90, 90, 100)
save("tools", tools)

run = canvas(24)
for y in range(4, 20):
    half = min(y - 4, 19 - y)
    box(run, 7, y, 7 + half * 10 // 8, y, (30, 150, 50))
save("run", run)

pause = canvas(24)
box(pause, 6, 5, 10, 18, (40, 70, 170))
box(pause, 14, 5, 18, 18, (40, 70, 170))
save("pause", pause)

stop = canvas(24)
box(stop, 6, 6, 17, 17, (200, 40, 40))
save("stop", stop)

install = canvas(16)
box(install, 7, 2, 8, 13, (30, 150, 50))
box(install, 2, 7, 13, 8, (30, 150, 50))
save("install", install)

uninstall = canvas(16)
for i in range(3, 13):
    box(uninstall, i, i, i + 1, i, (200, 40, 40))
    box(uninstall, 15 - i - 1, i, 15 - i, i, (200, 40, 40))
save("uninstall", uninstall)

alert = canvas(32)
for y in range(3, 29):
    half = (y - 3) * 13 // 25
    box(alert, 16 - half - 1, y, 15 + half + 1, y, (250, 200, 40))
box(alert, 15, 10, 16, 21, DARK)
box(alert, 15, 24, 16, 25, DARK)
save("alert", alert)
