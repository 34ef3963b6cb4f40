#!/usr/bin/env python3
"""Checks a captured 16-bit stereo stream against the offline rendering.

The capture must be the rendering's first frames, in order, with nothing
changed or missing, apart from all-zero frames the sound server inserted
while the player was late (leading silence, stalls of the machine, the
silence after playback stopped). Inserted frames are recognised only as
zero frames; every other frame must match the next frame of the rendering.

    compare_capture.py CAPTURE.raw RENDER.(raw|wav) --min-seconds S
    compare_capture.py --sound-through RENDER.(raw|wav) S

Exit status 0 when the capture matches and reaches at least S seconds into
the rendering (counted to the last non-zero frame matched, so that silence
cannot pass for sound), 1 otherwise. Prints a one-line summary either way.
With --sound-through: exit status 0 when the rendering has a non-zero frame
at or after S seconds, so that a live run that long has something to show.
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
    only zero frames of the capture. Returns a dict: matched (rendering
    frames matched), reached (rendering frames up to the last non-zero one
    matched), inserted (zero frames skipped), gaps (the runs of zero frames
    skipped between the first and the last sound matched, as (rendering
    frame, length) pairs) and bad (the first capture frame that fits
    nowhere, or -1)."""
    i = 0
    first_sound = -1
    reached = 0
    inserted = 0
    runs = []
    run = 0
    n = len(render)
    bad = -1
    for j, frame in enumerate(capture):
        if i < n and frame == render[i]:
            if run:
                runs.append((i, run))
                run = 0
            i += 1
            if frame != 0:
                reached = i
                if first_sound < 0:
                    first_sound = i - 1
        elif frame == 0:
            inserted += 1
            run += 1
        else:
            bad = j
            break
    gaps = [(at, length) for at, length in runs if first_sound >= 0 and first_sound < at < reached]
    return {"matched": i, "reached": reached, "inserted": inserted, "gaps": gaps, "bad": bad}


def sound_through(path, seconds):
    render = frames_of(path)
    end = len(render)
    while end > 0 and render[end - 1] == 0:
        end -= 1
    print("%s: sound through %.2f s" % (path, end / RATE))
    return 0 if end > seconds * RATE else 1


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--sound-through":
        return sound_through(sys.argv[2], float(sys.argv[3]))
    parser = argparse.ArgumentParser()
    parser.add_argument("capture")
    parser.add_argument("render")
    parser.add_argument("--min-seconds", type=float, default=5.0)
    args = parser.parse_args()
    capture = frames_of(args.capture)
    render = frames_of(args.render)
    result = align(capture, render)
    matched, reached, bad, gaps = result["matched"], result["reached"], result["bad"], result["gaps"]
    longest = max((length for _, length in gaps), default=0)
    summary = ("capture %d frames: the rendering's first %d frames in order, sound through %.2f s; "
               "%d zero frames inserted, %d gaps within the sound (longest %d frames = %.1f ms)" % (
                   len(capture), matched, reached / RATE, result["inserted"], len(gaps), longest,
                   longest * 1000.0 / RATE))
    if bad >= 0:
        print("MISMATCH at capture frame %d (rendering frame %d): capture %08x, rendering %08x; %s" %
              (bad, matched, capture[bad], render[matched] if matched < len(render) else 0, summary))
        return 1
    if matched >= len(render):
        print("rendering too short for the capture; %s" % summary)
        return 1
    if reached < args.min_seconds * RATE:
        print("TOO SHORT (need %.1f s); %s" % (args.min_seconds, summary))
        return 1
    print("OK: " + summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
