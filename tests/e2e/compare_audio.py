#!/usr/bin/env python3
"""Compares what the sink received with the offline rendering of the song.

  compare_audio.py CAPTURE.raw RENDER.wav [--run RUN.json] [--strict]

CAPTURE.raw is the sink's monitor recorded as raw s16le, 2 channels, 44100 Hz
from before the player started until after it ended. RENDER.wav is the
player's own offline rendering of the same song and text (16-bit stereo,
44100 Hz), long enough to cover the whole capture.

The capture passes when, after its leading silence, it is the rendering (with
the rendering's own leading silence dropped as well) byte for byte, and from
the frame where they part on, nothing but silence: playback stopped there.
When they part and sound follows, the cause is classified:
  gap       silence was inserted and the stream then went on where it had
            stopped: the device ran dry (an underrun);
  jump      the stream went on elsewhere in the song: frames were lost or
            played twice;
  mismatch  the samples themselves differ (wrong rendering, or the server
            resampled or scaled the stream).

With --run (the JSON written by pty_play.py), the moments of the run are put
on the capture's timeline and the figures are printed: sound-start latency,
banner against sound start, Esc to exit, CPU, peak RSS, underruns, each with
its target. Missed targets are reported; they fail the check only with
--strict, as timings on a shared machine are measurements, not verdicts.
Standard library only. Exit status 0 = pass, 1 = fail.
"""
import argparse
import json
import sys
import wave

RATE = 44100
FRAME = 4  # bytes: 2 channels of 16 bits
WINDOW = 256  # frames compared to recognise where a stream went on
SEARCH_SECONDS = 3  # how far around the parting point a jump is looked for
# The sink mixes in blocks as long as its latency (20 ms with the recorder's
# setting) and a stream that starts joins at the next block: a banner printed
# just after the program started its stream can appear up to one block before
# the sound on the sink's clock (more when the server itself is kept waiting
# by a busy machine; see --banner-slack-ms).
BANNER_SLACK_MS = 25
TARGETS = {  # figure: (limit, unit)
    "start_latency_ms": (100, "ms"),
    "exit_after_key_ms": (100, "ms"),
    "cpu_percent_steady": (3, "% of a core"),
    "underruns": (0, ""),
}


def load_render(path):
    with wave.open(path, "rb") as w:
        shape = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getcomptype())
        if shape != (2, 2, RATE, "NONE"):
            raise SystemExit(f"{path}: expected 16-bit stereo PCM at {RATE} Hz, got {shape}")
        return w.readframes(w.getnframes())


def leading_zero_frames(data, start=0):
    rest = data[start * FRAME:]
    return (len(rest) - len(rest.lstrip(b"\0"))) // FRAME


def is_silent(data):
    return not data.strip(b"\0")


def equal_frames(a, ai, b, bi):
    """How many frames are equal from frame ai of a and frame bi of b on."""
    a0, b0 = ai * FRAME, bi * FRAME
    n = min(len(a) - a0, len(b) - b0) // FRAME * FRAME
    done, step = 0, 1 << 16
    while done < n:
        m = min(step, n - done)
        if a[a0 + done:a0 + done + m] == b[b0 + done:b0 + done + m]:
            done += m
            continue
        lo, hi = done, done + m  # the first differing byte lies in [lo, hi)
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if a[a0 + lo:a0 + mid] == b[b0 + lo:b0 + mid]:
                lo = mid
            else:
                hi = mid
        return lo // FRAME
    return n // FRAME


def samples(data, frame, count):
    chunk = data[frame * FRAME:(frame + count) * FRAME]
    return [int.from_bytes(chunk[i:i + 2], "little", signed=True) for i in range(0, len(chunk), 2)]


def find_continuation(capture, ci, render, ri):
    """Where in the rendering the captured frames at ci go on, near ri."""
    window = capture[ci * FRAME:(ci + WINDOW) * FRAME]
    if len(window) < WINDOW * FRAME or is_silent(window):
        return None
    lo = max(0, ri - SEARCH_SECONDS * RATE) * FRAME
    hi = (ri + SEARCH_SECONDS * RATE + WINDOW) * FRAME
    pos = render.find(window, lo, hi)
    while pos >= 0 and pos % FRAME:
        pos = render.find(window, pos + 1, hi)
    return None if pos < 0 else pos // FRAME


def walk(capture, cstart, render, rstart):
    """Follows the capture through the rendering from the aligned starts.
    Returns (events, end, ci, ri): the gaps and jumps met, how the walk ended,
    and the capture and rendering frames where it ended."""
    cap_frames, ren_frames = len(capture) // FRAME, len(render) // FRAME
    ci, ri, events = cstart, rstart, []
    while True:
        n = equal_frames(capture, ci, render, ri)
        ci, ri = ci + n, ri + n
        if ci >= cap_frames:
            return events, "sounding", ci, ri
        if is_silent(capture[ci * FRAME:]):
            return events, "stopped", ci, ri
        if ri >= ren_frames:
            return events, "render-short", ci, ri
        if len(events) >= 50:
            return events, "too-many", ci, ri
        zeros = leading_zero_frames(capture, ci)
        go_on = find_continuation(capture, ci + zeros, render, ri)
        if go_on is None:
            events.append({"kind": "mismatch", "stream_frame": ri, "capture_frame": ci,
                           "captured": samples(capture, ci, 4), "rendered": samples(render, ri, 4)})
            return events, "mismatch", ci, ri
        kind = "gap" if go_on == ri else "jump"
        events.append({"kind": kind, "stream_frame": ri, "capture_frame": ci,
                       "silent_frames": zeros, "skipped_frames": go_on - ri})
        ci, ri = ci + zeros, go_on


def describe(event):
    at = f"stream frame {event['stream_frame']} ({event['stream_frame'] / RATE:.3f} s)"
    if event["kind"] == "mismatch":
        return (f"samples differ at {at}: captured {event['captured']}, "
                f"rendered {event['rendered']}")
    silence = f"{event['silent_frames']} frames ({1000 * event['silent_frames'] / RATE:.1f} ms) of silence"
    if event["kind"] == "gap":
        return f"gap at {at}: {silence} inserted, then the stream went on where it stopped (underrun)"
    return (f"jump at {at}: {silence}, then the stream went on {event['skipped_frames']:+d} frames "
            "away in the song (frames lost or repeated)")


class Verdict:
    def __init__(self, strict):
        self.strict = strict
        self.failures = []
        self.missed = []

    def fail(self, message):
        self.failures.append(message)
        print("FAIL: " + message)

    def target(self, name, value):
        limit, unit = TARGETS[name]
        wanted = "0" if name == "underruns" else f"< {limit} {unit}"
        if value is None:
            print(f"  {name:<22} not reported (target {wanted})")
            return
        met = value <= limit if name == "underruns" else value < limit
        shown = f"{value}" if isinstance(value, int) else f"{value:.1f} {unit}"
        print(f"  {name:<22} {shown:<16} target {wanted}: {'ok' if met else 'MISSED'}")
        if not met:
            self.missed.append(name)
            if self.strict:
                self.failures.append(f"target missed: {name} = {shown}")


def check_audio(capture, render, verdict):
    lc, lr = leading_zero_frames(capture), leading_zero_frames(render)
    if lr * FRAME >= len(render):
        verdict.fail("the rendering itself is all silence: the song makes no sound")
        return None
    if lc * FRAME >= len(capture):
        verdict.fail("the capture is all silence: nothing reached the sink")
        return None
    events, end, ci, ri = walk(capture, lc, render, lr)
    played = ri - lr
    trailing = len(capture) // FRAME - ci
    print(f"  capture: {len(capture) // FRAME} frames, sound from frame {lc}; "
          f"rendering: {len(render) // FRAME} frames, sound from frame {lr}")
    tail = f", then {trailing} frames ({trailing / RATE:.3f} s) of silence" if end == "stopped" else ""
    print(f"  stream frames matched: {played} ({played / RATE:.3f} s){tail}")
    for event in events:
        verdict.fail(describe(event))
    if end == "sounding":
        verdict.fail("still sounding when the capture ended: the stream was not stopped")
    elif end == "render-short":
        verdict.fail("the capture goes on past the rendering: render more seconds")
    elif end == "too-many":
        verdict.fail("more than 50 gaps or jumps; stopped looking")
    elif not events:
        print("  bit-exact: the sink received the rendering, then silence")
    return {"stream_start_frame": lc - lr, "played_frames": played, "end_frame": ci, "events": events}


def to_sink_clock(run, lead_us):
    """pty_play.py maps moments to the newest frame the recorder had then;
    the sink renders that far ahead of its clock, so the frame due at that
    moment lies the sink's lead earlier."""
    lead = lead_us * RATE / 1e6
    for key in ("launch_frame", "banner_frame", "key_frame"):
        if run.get(key) is not None:
            run[key] -= lead


def relate_run(run, audio, verdict, banner_slack_ms):
    """Puts the moments of the run on the capture's timeline."""
    if run.get("launch_frame") is None or audio is None:
        return None
    start = audio["stream_start_frame"]
    latency = 1000 * (start - run["launch_frame"]) / RATE
    print(f"  sound start after launch: {latency:.1f} ms "
          "(first frame of the song on the sink, its own leading silence subtracted)")
    if run.get("banner_frame") is not None:
        lead = 1000 * (run["banner_frame"] - start) / RATE
        when = f"{lead:.1f} ms after" if lead >= 0 else f"{-lead:.1f} ms before"
        print(f"  banner shown {when} the sound started on the sink's clock "
              f"({run['banner_after_launch_ms']:.1f} ms after launch)")
        if lead < -banner_slack_ms:
            verdict.fail(f"the banner appeared {-lead:.1f} ms before any sound reached the sink")
    if run.get("key_frame") is not None:
        sounded = (audio["end_frame"] - start) / RATE
        expected = (run["key_frame"] - start) / RATE
        after_key = 1000 * (audio["end_frame"] - run["key_frame"]) / RATE
        print(f"  sound lasted {sounded:.3f} s on the sink; the key came {expected:.3f} s after "
              f"the sound started; sound stopped {after_key:.1f} ms after the key")
        # a generous bound: it only catches a stream that fell silent early
        if sounded < expected - 0.5:
            verdict.fail(f"sound stopped {expected - sounded:.2f} s before the key was pressed")
    return latency


def print_run(run, latency, verdict):
    print("figures:")
    verdict.target("start_latency_ms", latency)
    verdict.target("exit_after_key_ms", run.get("exit_after_key_ms"))
    if "cpu_percent_total" in run:
        print(f"  cpu_percent_total      {run['cpu_percent_total']:.2f} % of a core "
              f"({run['cpu_seconds']:.2f} s user+sys, start-up included)")
    verdict.target("cpu_percent_steady", run.get("cpu_percent_steady"))
    if run.get("vmhwm_kb") is not None:
        print(f"  peak_rss               {run['vmhwm_kb'] / 1024:.1f} MiB (VmHWM)")
    verdict.target("underruns", run.get("underruns"))
    for t in run.get("threads", []):
        policy = {0: "SCHED_OTHER", 1: "SCHED_FIFO", 2: "SCHED_RR", 3: "SCHED_BATCH",
                  5: "SCHED_IDLE"}.get(t["policy"], str(t["policy"]))
        print(f"  thread {t['tid']}: {policy} rt_priority {t['rt_priority']} nice {t['nice']}")


def explain_events(events, underruns):
    gaps = sum(1 for e in events if e["kind"] == "gap")
    if underruns:
        print(f"cause: the player counted {underruns} underrun(s) and the recording shows {gaps} "
              "gap(s): the device ran dry; the rendering itself is right where it was heard")
    elif underruns == 0:
        print("cause: the player counted no underrun, so the differences were not made by the "
              "device running dry: look at the rendering, the format or the server's volume")
    else:
        print("cause: the player's underrun count is not known (it is printed at a normal exit only)")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("capture")
    p.add_argument("render")
    p.add_argument("--run", help="JSON written by pty_play.py")
    p.add_argument("--sink-lead-us", type=float, default=0,
                   help="how far ahead of its clock the sink renders (its configured latency)")
    p.add_argument("--banner-slack-ms", type=float, default=BANNER_SLACK_MS,
                   help="how far the banner may seem to come before the sound")
    p.add_argument("--strict", action="store_true", help="missed targets fail the check")
    a = p.parse_args()
    with open(a.capture, "rb") as f:
        capture = f.read()
    capture = capture[:len(capture) // FRAME * FRAME]
    render = load_render(a.render)
    verdict = Verdict(a.strict)
    print("audio:")
    audio = check_audio(capture, render, verdict)
    run = {}
    if a.run:
        with open(a.run) as f:
            run = json.load(f)
        to_sink_clock(run, a.sink_lead_us)
        print(f"  sink clock: the sink renders {a.sink_lead_us / 1000:.1f} ms ahead")
        latency = relate_run(run, audio, verdict, a.banner_slack_ms)
        print_run(run, latency, verdict)
        if audio and audio["events"]:
            explain_events(audio["events"], run.get("underruns"))
    if verdict.missed:
        print("targets missed: " + ", ".join(verdict.missed))
    return 1 if verdict.failures else 0


if __name__ == "__main__":
    sys.exit(main())
