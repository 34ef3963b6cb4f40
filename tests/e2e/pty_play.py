#!/usr/bin/env python3
"""Runs the player the way a user does: in a terminal of its own (a pseudo-
terminal whose controlling process it is), lets it play, presses a key (Esc or
Ctrl-C) and watches it leave.

While it runs, the capture file that records the sink is sampled, so that
moments of this run (launch, banner, key) can be placed on the capture's own
timeline: the recorder appends the sink's frames in real time, so the size of
the file against the clock tells which sink frame is due at any moment.

Checks made here (each failure is printed and makes the exit status 1):
  - the terminal shows exactly the six banner lines, nothing else;
  - Esc ends the program with status 0; Ctrl-C ends it by SIGINT (killed by
    the signal, or status 130);
  - the terminal settings (stty -g) are the same after the program as before;
  - stderr holds nothing but the "audio underruns: N" line.
The figures (times, CPU, peak RSS, underruns) go to a JSON file for
compare_audio.py, which relates them to the audio.

Standard library only.
"""
import argparse
import fcntl
import json
import os
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time

RATE = 44100
BYTES_PER_FRAME = 4
EQUALS = "=" * 73
BANNER_LINES = [
    EQUALS,
    "                             Palvor and Noz",
    "                                presents",
    "                                GUNTAVEL",
    EQUALS,
    "Press esc to quit",
]
# A terminal in its usual mode turns each "\n" the program writes into "\r\n".
BANNER = "".join(line + "\r\n" for line in BANNER_LINES).encode()
KEYS = {"esc": b"\x1b", "ctrl-c": b"\x03"}
# Not a timing target: only how long to wait before calling the program hung.
HANG_SECONDS = 5.0


class CaptureClock:
    """Maps the monotonic clock onto capture frames.

    The recorder receives the sink's frames in bursts as the sink mixes them,
    so frames - RATE * time is largest just after a burst. The largest value
    seen over many samples gives the offset between the two timelines: "the
    newest frame the sink has mixed by now". The sink mixes up to its latency
    ahead of its clock; compare_audio.py takes that lead off."""

    def __init__(self, path):
        self.path = path
        self.offset = None  # capture frame = offset + RATE * t

    def sample(self):
        try:
            size = os.stat(self.path).st_size
        except OSError:
            return
        t = time.monotonic()  # read after the size: a delay here only lowers the estimate
        value = size / BYTES_PER_FRAME - RATE * t
        if self.offset is None or value > self.offset:
            self.offset = value

    def frame_at(self, t):
        return None if self.offset is None else self.offset + RATE * t


def stty_g(fd):
    result = subprocess.run(["stty", "-g"], stdin=fd, capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else "stty failed: " + result.stderr.strip()


def open_terminal():
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    return master, slave


def become_terminal_owner():
    # Runs in the child: a session of its own whose controlling terminal is
    # the pseudo-terminal on stdin, so Ctrl-C there signals it. A shell starts
    # a user's program with the keyboard signals at their defaults; this
    # driver may itself run with them ignored (a background job of a script),
    # and an ignored disposition would pass on through exec.
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    for number in (signal.SIGINT, signal.SIGQUIT):
        signal.signal(number, signal.SIG_DFL)


def proc_cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # fields[0] is the state (field 3); utime and stime are fields 14 and 15
    ticks = int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


def proc_status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return None


def proc_sched(pid):
    """Scheduling policy and priority of every thread, for the report."""
    threads = []
    try:
        for tid in sorted(os.listdir(f"/proc/{pid}/task"), key=int):
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            # fields[n - 3] is field n: nice is 19, rt_priority 40, policy 41
            threads.append({"tid": int(tid), "nice": int(fields[16]),
                            "rt_priority": int(fields[37]), "policy": int(fields[38])})
    except OSError:
        pass
    return threads


class Run:
    def __init__(self, args):
        self.args = args
        self.clock = CaptureClock(args.capture)
        self.output = b""
        self.failures = []
        self.figures = {}
        self.t_banner = None
        self.fine_until = float("inf")

    def fail(self, message):
        self.failures.append(message)
        print("FAIL: " + message, file=sys.stderr)

    def pump(self, master, until, pidfd=None):
        """Reads the terminal and samples the capture until the deadline or
        (with pidfd) the process's exit. Returns True when it has exited.
        pidfd is a process file descriptor, or where the system has none the
        Popen object, polled (the exit time is then coarser)."""
        polled = pidfd is not None and not isinstance(pidfd, int)
        watch = [master] + ([pidfd] if isinstance(pidfd, int) else [])
        while True:
            self.clock.sample()
            now = time.monotonic()
            if now >= until:
                return False
            # fine sampling while the timeline is being established, then
            # coarse, so the driver takes little CPU from the player
            step = 0.002 if now < self.fine_until or polled else 0.02
            ready, _, _ = select.select(watch, [], [], min(step, until - now))
            if master in ready:
                self.read_terminal(master)
            if polled and pidfd.poll() is not None:
                return True
            if isinstance(pidfd, int) and pidfd in ready:
                return True

    def read_terminal(self, master):
        try:
            data = os.read(master, 65536)
        except OSError:
            return
        if data:
            self.output += data
            if self.t_banner is None and BANNER in self.output:
                self.t_banner = time.monotonic()

    def launch(self, command, slave, env):
        stderr = open(os.path.join(self.args.workdir, "player.stderr"), "wb")
        t = time.monotonic()
        proc = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=stderr,
                                preexec_fn=become_terminal_owner, env=env, close_fds=True)
        stderr.close()
        return proc, t

    def play(self, proc, master, pidfd, t_launch):
        """Lets the program play for the requested time. Returns whether it
        ended by itself and a (time, CPU seconds) mark taken 2 s in, after
        the start-up work, for the steady-state CPU figure."""
        deadline = t_launch + self.args.seconds
        cpu_mark = None
        exited = False
        while not exited and time.monotonic() < deadline:
            if cpu_mark is None and time.monotonic() >= t_launch + 2.0:
                cpu_mark = (time.monotonic(), proc_cpu_seconds(proc.pid))
            exited = self.pump(master, min(deadline, time.monotonic() + 0.1), pidfd=pidfd)
        return exited, cpu_mark

    def measure_before_key(self, proc, t_launch, cpu_mark):
        now = time.monotonic()
        cpu = proc_cpu_seconds(proc.pid)
        f = self.figures
        f["cpu_seconds"] = cpu
        f["cpu_percent_total"] = 100.0 * cpu / (now - t_launch)
        if cpu_mark is not None and now > cpu_mark[0] + 0.5:
            f["cpu_percent_steady"] = 100.0 * (cpu - cpu_mark[1]) / (now - cpu_mark[0])
        f["vmhwm_kb"] = proc_status_kb(proc.pid, "VmHWM")
        f["threads"] = proc_sched(proc.pid)

    def press_and_wait(self, proc, master, pidfd):
        key = KEYS[self.args.key]
        t_key = time.monotonic()  # before the write: a delay after it must not shorten the exit time
        os.write(master, key)
        exited = self.pump(master, t_key + HANG_SECONDS, pidfd=pidfd)
        t_exit = time.monotonic()
        if not exited:
            self.fail(f"still running {HANG_SECONDS:.0f} s after {self.args.key}; killed")
            proc.kill()
        proc.wait()
        self.pump(master, time.monotonic() + 0.05)  # whatever was still in the terminal
        return t_key, (t_exit if exited else None)

    def check_exit(self, returncode):
        a = self.args
        self.figures["returncode"] = returncode
        if a.key == "esc" and returncode != 0:
            self.fail(f"exit status after Esc is {describe_status(returncode)}, expected 0")
        if a.key == "ctrl-c" and returncode not in (-signal.SIGINT, 130):
            self.fail(f"exit status after Ctrl-C is {describe_status(returncode)}, "
                      "expected killed by SIGINT or status 130")

    def check_output(self):
        shown = self.output
        if self.args.key == "ctrl-c" and shown.startswith(BANNER):
            # a terminal that still echoes control keys shows the ^C
            shown = BANNER + shown[len(BANNER):].replace(b"^C", b"", 1).lstrip(b"\r\n")
        if shown != BANNER:
            self.fail("terminal output differs from the banner:\n  expected "
                      + repr(BANNER) + "\n  got      " + repr(self.output))

    def check_stderr(self):
        with open(os.path.join(self.args.workdir, "player.stderr"), "rb") as f:
            text = f.read().decode(errors="replace")
        underruns = re.findall(r"^audio underruns: (\d+)$", text, re.M)
        self.figures["underruns"] = int(underruns[-1]) if underruns else None
        rest = re.sub(r"^audio underruns: \d+\n?", "", text, flags=re.M)
        if rest.strip():
            self.fail("unexpected output on stderr:\n" + rest)

    def run(self):
        a = self.args
        master, slave = open_terminal()
        stty_before = stty_g(slave)
        env = dict(os.environ)
        env["GUNTAVEL_AUDIO_STATS"] = "1"
        env.setdefault("TERM", "xterm")
        # the capture's timeline before the launch
        self.pump(master, time.monotonic() + 0.3)
        proc, t_launch = self.launch([a.player] + a.player_args, slave, env)
        self.fine_until = t_launch + 2.0
        pidfd = open_pidfd(proc)
        with open(os.path.join(a.workdir, "player.pid"), "w") as out:
            out.write(f"{proc.pid}\n")  # for the caller's cleanup, should this driver die
        f = self.figures
        f["pid"] = proc.pid
        try:
            exited, cpu_mark = self.play(proc, master, pidfd, t_launch)
            if exited:
                proc.wait()
                self.fail(f"the program ended by itself after {time.monotonic() - t_launch:.2f} s "
                          f"with {describe_status(proc.returncode)}")
                t_key = t_exit = None
            else:
                self.measure_before_key(proc, t_launch, cpu_mark)
                t_key, t_exit = self.press_and_wait(proc, master, pidfd)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if isinstance(pidfd, int):
                os.close(pidfd)
        t_banner = self.t_banner
        stty_after = stty_g(slave)
        os.close(slave)
        os.close(master)

        f["launch_frame"] = self.clock.frame_at(t_launch)
        f["banner_frame"] = self.clock.frame_at(t_banner) if t_banner else None
        f["key_frame"] = self.clock.frame_at(t_key) if t_key else None
        f["banner_after_launch_ms"] = 1000 * (t_banner - t_launch) if t_banner else None
        f["key_after_launch_s"] = (t_key - t_launch) if t_key else None
        f["exit_after_key_ms"] = 1000 * (t_exit - t_key) if t_exit else None
        f["stty_before"], f["stty_after"] = stty_before, stty_after
        if t_key is not None:
            self.check_exit(proc.returncode)
        self.check_output()
        if stty_after != stty_before:
            self.fail(f"terminal settings not restored:\n  before {stty_before}\n  after  {stty_after}")
        self.check_stderr()
        f["failures"] = self.failures
        with open(a.report, "w") as out:
            json.dump(f, out, indent=1)
        return 1 if self.failures else 0


def open_pidfd(proc):
    """A descriptor that becomes readable when the process ends (Linux 5.3,
    Python 3.9); without one, the Popen object to poll."""
    try:
        return os.pidfd_open(proc.pid)
    except (AttributeError, OSError):
        return proc


def describe_status(returncode):
    if returncode is None:
        return "no status"
    if returncode < 0:
        return "killed by " + signal.Signals(-returncode).name
    return f"status {returncode}"


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--player", required=True)
    p.add_argument("--capture", required=True, help="the growing capture file")
    p.add_argument("--seconds", type=float, default=8.0, help="play this long, then press the key")
    p.add_argument("--key", choices=sorted(KEYS), default="esc")
    p.add_argument("--workdir", required=True)
    p.add_argument("--report", required=True, help="JSON file for the figures")
    p.add_argument("player_args", nargs="*")
    # ended from outside: unwind, so that the player is ended too
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    return Run(p.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())
