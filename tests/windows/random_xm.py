#!/usr/bin/env python3
"""Writes a deterministic XM module full of random notes, instruments, volume
column entries and effects, to compare two builds of the player on material no
composer would write: both frequency tables (linear/amiga), volume and panning
envelopes with sustain and loops, auto-vibrato, 8- and 16-bit samples with
forward, ping-pong and no loops.

    random_xm.py OUT.xm [--seed N] [--amiga] [--text OUT.txt]

Instruments are named by a few letters and digits, as phoneme instruments
are, and --text writes a matching letter text (CR LF lines of four-letter
groups) so that the letter track switches instruments too.
"""
import argparse
import math
import random
import struct

CHANNELS = 8
PATTERNS = 5
INSTRUMENTS = 8
LETTERS = "abdefghijklmnoprstuvy123"


def pattern_bytes(rng, rows):
    """One pattern, packed. Every cell uses the presence-mask form."""
    data = bytearray()
    for _ in range(rows * CHANNELS):
        note = rng.choice([0, 0, 97] + list(range(1, 97))) if rng.random() < 0.5 else 0
        instrument = rng.randint(0, INSTRUMENTS + 1) if rng.random() < 0.5 else 0
        volume = rng.randint(0x10, 0xFF) if rng.random() < 0.3 else 0
        effect, parameter = 0, 0
        if rng.random() < 0.4:
            effect = rng.randint(0, 35)
            parameter = rng.randint(0, 255)
            if effect == 0x0F and parameter < 3:
                parameter = 3 + rng.randint(0, 3)  # keep the song moving
            if effect == 0x0E and parameter >> 4 == 0x0E:
                parameter = 0xE0 | (parameter & 3)  # short pattern delays
        mask = 0x80
        fields = bytearray()
        for bit, value in enumerate((note, instrument, volume, effect, parameter)):
            if value:
                mask |= 1 << bit
                fields.append(value)
        data.append(mask)
        data += fields
    header = struct.pack("<IBHH", 9, 0, rows, len(data))
    return header + data


def envelope(rng):
    count = rng.randint(2, 12)
    x = 0
    points = []
    for i in range(count):
        points.append((x, rng.randint(0, 64)))
        x += rng.randint(1, 40)
    raw = b"".join(struct.pack("<HH", px, py) for px, py in points)
    raw += b"\0" * (48 - len(raw))
    sustain = rng.randint(0, count - 1)
    loop_start = rng.randint(0, count - 1)
    loop_end = rng.randint(loop_start, count - 1)
    kind = rng.choice([0, 1, 3, 5, 7])  # on, sustain, loop
    return raw, count, sustain, loop_start, loop_end, kind


def sample_frames(rng, count, sixteen):
    peak = 30000 if sixteen else 120
    period = rng.uniform(8, 200)
    noise = rng.random() < 0.3
    frames = []
    for i in range(count):
        if noise:
            frames.append(rng.randint(-peak, peak))
        else:
            frames.append(int(peak * math.sin(2 * math.pi * i / period)))
    return frames


def delta_bytes(frames, sixteen):
    out = bytearray()
    previous = 0
    for value in frames:
        delta = value - previous
        previous = value
        out += struct.pack("<h", ((delta + 32768) & 0xFFFF) - 32768) if sixteen else struct.pack(
            "<b", ((delta + 128) & 0xFF) - 128)
    return bytes(out)


def instrument_bytes(rng, index):
    name = "".join(rng.choice(LETTERS) for _ in range(rng.randint(1, 4))).encode().ljust(22, b"\0")
    sample_count = rng.randint(1, 3)
    headers = bytearray()
    datas = bytearray()
    for s in range(sample_count):
        sixteen = rng.random() < 0.5
        length = rng.randint(64, 6000)
        frames = sample_frames(rng, length, sixteen)
        loop = rng.choice([0, 1, 2])
        loop_start = rng.randint(0, length - 2) if loop else 0
        loop_length = rng.randint(1, length - loop_start) if loop else 0
        width = 2 if sixteen else 1
        data = delta_bytes(frames, sixteen)
        headers += struct.pack("<IIIBbBBbB22s", length * width, loop_start * width, loop_length * width,
                               rng.randint(0, 64), rng.randint(-128, 127), loop | (16 if sixteen else 0),
                               rng.randint(0, 255), rng.randint(-24, 24), 0, ("s%d" % s).encode())
        datas += data
    sample_map = bytes(rng.randint(0, sample_count - 1) for _ in range(96))
    vol = envelope(rng)
    pan = envelope(rng)
    body = struct.pack("<22sBHI", name, 0, sample_count, 40) + sample_map + vol[0] + pan[0]
    body += bytes([vol[1], pan[1], vol[2], vol[3], vol[4], pan[2], pan[3], pan[4], vol[5], pan[5],
                   rng.randint(0, 3), rng.randint(0, 255), rng.randint(0, 15), rng.randint(0, 63)])
    body += struct.pack("<H", rng.randint(0, 4095)) + b"\0" * 22
    header_size = 4 + len(body)
    return struct.pack("<I", header_size) + body + bytes(headers) + bytes(datas)


def module_bytes(seed, amiga):
    rng = random.Random(seed)
    orders = [rng.randint(0, PATTERNS - 1) for _ in range(12)]
    header = b"Extended Module: " + b"random".ljust(20, b"\0") + b"\x1a" + b"guntavel test".ljust(20, b"\0")
    header += struct.pack("<HIHHHHHHHH", 0x0104, 276, len(orders), 1, CHANNELS, PATTERNS, INSTRUMENTS,
                          0 if amiga else 1, rng.randint(3, 8), rng.randint(90, 200))
    header += bytes(orders).ljust(256, b"\0")
    out = bytearray(header)
    for _ in range(PATTERNS):
        out += pattern_bytes(rng, rng.randint(16, 64))
    for i in range(INSTRUMENTS):
        out += instrument_bytes(rng, i)
    return bytes(out)


def letter_text(seed):
    rng = random.Random(seed * 7919 + 1)
    lines = []
    for _ in range(120):
        groups = ["".join(rng.choice(LETTERS + "-") for _ in range(4)) for _ in range(4)]
        lines.append(" ".join(groups))
    return ("\r\n".join(lines) + "\r\n").encode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--amiga", action="store_true")
    parser.add_argument("--text")
    args = parser.parse_args()
    with open(args.out, "wb") as f:
        f.write(module_bytes(args.seed, args.amiga))
    if args.text:
        with open(args.text, "wb") as f:
            f.write(letter_text(args.seed))


if __name__ == "__main__":
    main()
