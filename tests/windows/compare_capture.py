#!/usr/bin/env python3
"""Checks a captured 16-bit stereo stream against the offline rendering.

The capture must be the rendering's first frames, in order, with nothing
changed or missing, apart from all-zero frames the sound server inserted
while the player was late (leading silence, stalls of the machine, the
silence after playback stopped). Inserted frames are recognised only as
zero frames; every other frame must match the next frame of the rendering.

    compare_capture.py CAPTURE.raw RENDER.(raw|wav) --min-seconds S

Exit status 0 when the capture matches and holds at least S seconds of the
rendering, 1 otherwise. Prints a one-line summary either way.
"""
import argparse
import sys

RATE = 44100
FRAME = 4


def frames_of(path):
    data = open(path, "rb").read()
    if data[:4] == b"RIFF" and data[8:12] == b"WAVE":
        at = 12
        while at + 8 <= len(data):
            size = int.from_bytes(data[at + 4:at + 8], "little")
            if data[at:at + 4] == b"data":
                data = data[at + 8:at + 8 + size]
                break
            at += 8 + size + (size & 1)
    return memoryview(data[:len(data) - len(data) % FRAME]).cast("I")


def align(capture, render):
    """Greedy earliest embedding of the rendering into the capture, skipping
    only zero frames of the capture. Returns (matched, inserted, longest run,
    index of the first bad capture frame or -1)."""
    i = 0
    inserted = 0
    run = 0
    longest = 0
    n = len(render)
    for j, frame in enumerate(capture):
        if i < n and frame == render[i]:
            i += 1
            run = 0
        elif frame == 0:
            inserted += 1
            run += 1
            longest = max(longest, run)
        else:
            return i, inserted, longest, j
    return i, inserted, longest, -1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("capture")
    parser.add_argument("render")
    parser.add_argument("--min-seconds", type=float, default=5.0)
    args = parser.parse_args()
    capture = frames_of(args.capture)
    render = frames_of(args.render)
    matched, inserted, longest, bad = align(capture, render)
    summary = ("capture %d frames: %d frames of the rendering (%.2f s) in order, %d zero frames inserted "
               "(longest run %d = %.1f ms)" % (len(capture), matched, matched / RATE, inserted, longest,
                                                longest * 1000.0 / RATE))
    if bad >= 0:
        print("MISMATCH at capture frame %d (rendering frame %d): capture %08x, rendering %08x; %s" %
              (bad, matched, capture[bad], render[matched] if matched < len(render) else 0, summary))
        return 1
    if matched >= len(render):
        print("rendering too short for the capture; %s" % summary)
        return 1
    if matched < args.min_seconds * RATE:
        print("TOO SHORT (need %.1f s); %s" % (args.min_seconds, summary))
        return 1
    print("OK: " + summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
