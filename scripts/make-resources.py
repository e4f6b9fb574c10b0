#!/usr/bin/env python3
"""Writes the built-in alert sound and the two alarm indicator bitmaps into resources/.

Run once by hand when they need changing; the generated files are committed.
"""
import math
import os
import struct
import wave

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")

# Alert: 8-bit mono PCM at 11025 samples/s, 21009 data bytes (about 1.91 s): three rising
# tones with short gaps, faded in and out so they do not click.
rate = 11025
total = 21009
tones = [(880, 0.25), (0, 0.08), (1175, 0.25), (0, 0.08), (1568, 0.5)]
frames = bytearray()
for freq, length in tones:
    n = int(rate * length)
    for i in range(n):
        fade = min(1.0, i / 100.0, (n - i) / 100.0)
        value = 0.0 if freq == 0 else 0.6 * fade * math.sin(2 * math.pi * freq * i / rate)
        frames.append(128 + int(127 * value))
frames += bytes([128]) * (total - len(frames))
frames = frames[:total]
with wave.open(os.path.join(root, "media", "velAlert.wav"), "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(1)
    w.setframerate(rate)
    w.writeframes(bytes(frames))


def bmp(path, colour):
    """16x16 24-bit BMP: a filled disc of the colour with a dark rim on a grey ground."""
    size = 16
    row = size * 3
    pixels = bytearray()
    for y in range(size - 1, -1, -1):  # bottom-up rows
        for x in range(size):
            d = math.hypot(x - 7.5, y - 7.5)
            if d <= 5.5:
                r, g, b = colour
            elif d <= 6.8:
                r, g, b = (40, 40, 40)
            else:
                r, g, b = (192, 192, 192)
            pixels += bytes((b, g, r))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


bmp(os.path.join(root, "images", "velAlertOn.bmp"), (230, 30, 30))
bmp(os.path.join(root, "images", "velAlertOff.bmp"), (60, 160, 60))

# Application icon (APP_TARVEX): a 32x32 PNG, a pager-blue disc with three white arcs.
import zlib


def png(width, height, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


size = 32
icon = bytearray()
for y in range(size):
    for x in range(size):
        dx, dy = x - 15.5, y - 15.5
        r = math.hypot(dx, dy)
        if r > 15.5:
            icon += bytes([0, 0, 0, 0])
            continue
        # Arcs to the upper right of a dot in the lower left.
        ax, ay = x - 8, 24 - y
        d = math.hypot(ax, ay)
        arc = ax >= 0 and ay >= 0 and any(abs(d - k) < 1.6 for k in (8, 14, 20))
        dot = d < 3
        icon += bytes([255, 255, 255, 255]) if (arc or dot) else bytes([20, 70, 150, 255])
os.makedirs(os.path.join(root, "images"), exist_ok=True)
with open(os.path.join(root, "images", "tarvex.png"), "wb") as f:
    f.write(png(size, size, icon))
