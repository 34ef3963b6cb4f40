#!/usr/bin/env python3
"""Checks the banner a console program wrote. The output (a plain file, or a
typescript as written by `script`) is replayed through a small terminal
model, since Wine's console draws terminal output with cursor movements
rather than writing the text as is, and the lines shown are compared with
the expected banner; CR LF line ends read as plain line ends.

    check_banner.py OUTPUT          exit 0: the lines shown, apart from a
                                    typescript's own header and trailer,
                                    are exactly the banner
    check_banner.py --shown OUTPUT  exit 0: the banner's last line is shown
"""
import re
import sys

RULE = "=" * 73
BANNER = [
    RULE,
    "                             Palvor and Noz",
    "                                presents",
    "                                GUNTAVEL",
    RULE,
    "Press esc to quit",
]

CSI = re.compile(rb"\x1b\[([?0-9;]*)([ -/]*)([@-~])")
OSC = re.compile(rb"\x1b\][^\x07\x1b]*(\x07|\x1b\\)")


def number(params, default=1):
    try:
        return int(params.split(b";")[0]) if params else default
    except ValueError:
        return default


def screen_lines(data):
    """Plays the bytes onto an unbounded screen; returns its lines."""
    lines = [[]]
    row = col = 0
    at = 0

    def put(ch):
        line = lines[row]
        while len(line) < col:
            line.append(" ")
        if col < len(line):
            line[col] = ch
        else:
            line.append(ch)

    while at < len(data):
        match = OSC.match(data, at)
        if match:
            at = match.end()
            continue
        match = CSI.match(data, at)
        if match:
            params, final = match.group(1), match.group(3)
            at = match.end()
            if params.startswith(b"?"):
                continue
            if final == b"C":
                col += number(params)
            elif final == b"D":
                col = max(0, col - number(params))
            elif final == b"A":
                row = max(0, row - number(params))
            elif final == b"B":
                row += number(params)
            elif final == b"G":
                col = number(params) - 1
            elif final in (b"H", b"f"):
                parts = (params.split(b";") + [b"", b""])[:2]
                row = (int(parts[0]) if parts[0] else 1) - 1
                col = (int(parts[1]) if parts[1] else 1) - 1
            elif final == b"K":
                del lines[row][col:]
            elif final == b"J" and number(params, 0) == 2:
                lines = [[]]
                row = col = 0
            while len(lines) <= row:
                lines.append([])
            continue
        byte = data[at]
        at += 1
        if byte == 0x1b:
            at += 1  # a two-byte escape (charset selection and the like)
        elif byte == 0x0d:
            col = 0
        elif byte == 0x0a:  # the terminal's output mapping makes LF a CR LF
            row += 1
            col = 0
            while len(lines) <= row:
                lines.append([])
        elif byte == 0x08:
            col = max(0, col - 1)
        elif byte >= 0x20:
            put(chr(byte))
            col += 1
    return ["".join(line).rstrip() for line in lines]


def main():
    waiting = sys.argv[1] == "--shown"
    try:
        data = open(sys.argv[-1], "rb").read()
    except OSError:
        data = b""
    shown = [line for line in screen_lines(data) if line and not line.startswith("Script ")]
    if waiting:
        return 0 if BANNER[-1] in shown else 1
    if shown == BANNER:
        print("banner OK")
        return 0
    print("banner differs; the terminal showed:")
    for line in shown:
        print("  |" + line)
    return 1


if __name__ == "__main__":
    sys.exit(main())
