#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""glyphmill-recode's progress, with standard error on a pseudo-terminal: a
run that takes more than a second shows one line, drawn over itself with \\r,
a percentage for a regular file and the bytes so far for a pipe, and clears
it at the end, its messages on lines of their own; nothing with --quiet,
with standard error in a file, or where the text itself goes to the
terminal; and the output is the same bytes in every case.

Usage: tests/cli/progress.py TOOL
"""
import os
import pty
import re
import subprocess
import sys
import tempfile
import threading
import time

tool = os.path.realpath(sys.argv[1])
work = tempfile.mkdtemp()
failed = False
GARBLED = "РџСЂРёРІРµС‚, РєР°Рє РґРµР»Р°? Р’СЃС‚СЂРµС‡Р° РїРµСЂРµРЅРѕСЃРёС‚СЃСЏ.\n"
REPAIRED = "Привет, как дела? Встреча переносится.\n"


def fail(message):
    global failed
    failed = True
    print(f"FAIL: {message}")


def screen(raw):
    """The lines a terminal shows after raw: \\r goes back to the line's
    start, characters write over what is there; trailing blanks dropped."""
    lines, line, column = [], [], 0
    for char in raw.decode("utf-8", "replace"):
        if char == "\r":
            column = 0
        elif char == "\n":
            lines.append(line)
            line, column = [], 0
        else:
            if column < len(line):
                line[column] = char
            else:
                line.append(char)
            column += 1
    lines.append(line)
    shown = ["".join(chars).rstrip() for chars in lines]
    while shown and not shown[-1]:
        shown.pop()
    return shown


def slow_writer(pipe, lines, pause):
    """Writes lines into pipe one at a time, pause seconds apart."""
    try:
        for _ in range(lines):
            os.write(pipe, GARBLED.encode())
            time.sleep(pause)
    except BrokenPipeError:  # the tool ended early: its status tells why
        pass
    os.close(pipe)


def run(args, stderr_tty=True, stdout_tty=False, slow_lines=0):
    """Runs the tool; returns its standard output and standard error as
    bytes, and how long it took. With slow_lines its standard input is a
    pipe fed a garbled line every 0.1 s."""
    out_path = os.path.join(work, "out")
    master = slave = None
    if stderr_tty or stdout_tty:
        master, slave = pty.openpty()
    out = open(out_path, "wb")
    err = open(os.path.join(work, "err"), "wb+")
    stdin = subprocess.DEVNULL
    writer = None
    if slow_lines:
        read_end, write_end = os.pipe()
        stdin = read_end
        writer = threading.Thread(target=slow_writer, args=(write_end, slow_lines, 0.1))
    started = time.monotonic()
    process = subprocess.Popen([tool] + args, stdin=stdin, stdout=slave if stdout_tty else out,
                               stderr=slave if stderr_tty else err)
    if slow_lines:
        os.close(read_end)
        writer.start()
    terminal = b""
    if master is not None:
        os.close(slave)
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: the tool closed its end
                break
            if not chunk:
                break
            terminal += chunk
        os.close(master)
    status = process.wait()
    took = time.monotonic() - started
    if writer:
        writer.join()
    out.close()
    err.seek(0)
    errors = err.read()
    err.close()
    output = terminal if stdout_tty else open(out_path, "rb").read()
    if status != 0:
        fail(f"{args}: exit status {status}: {errors[:300]!r} {terminal[:300]!r}")
    return output, (terminal if stderr_tty else errors), took


# A pipe: the bytes read so far, then the repair of the whole text; the
# line cleared, and the explanation on a line of its own.
out, err, took = run(["--explain"], slow_lines=16)
if took < 1.2:
    fail(f"the slow input took only {took:.1f} s")
if not re.search(rb"\rglyphmill-recode: standard input: reading \d+(\.\d)? (B|KiB)", err):
    fail(f"a slow pipe shows no bytes read: {err[:300]!r}")
if screen(err) != ["standard input: UTF-8 shown as Windows-1251"]:
    fail(f"the terminal after a slow pipe: {screen(err)!r} from {err[-300:]!r}")
if out != (REPAIRED * 16).encode():
    fail(f"the output of a slow pipe: {out[:200]!r}")
if b"\r" in out or b"glyphmill-recode" in out:
    fail("the progress went to standard output")

# The same without a terminal, with --quiet, and with the text going to the
# terminal: no progress, the same output.
for name, args, kwargs in [
    ("standard error in a file", [], {"stderr_tty": False}),
    ("--quiet", ["--quiet"], {}),
    ("-q", ["-q"], {}),
    ("the text to the terminal", [], {"stdout_tty": True, "stderr_tty": False}),
]:
    out, err, _ = run(args, slow_lines=14, **kwargs)
    if err:
        fail(f"{name}: standard error holds {err[:300]!r}")
    expected = (REPAIRED * 14).encode()
    if kwargs.get("stdout_tty"):
        expected = expected.replace(b"\n", b"\r\n")  # the terminal's own line ends
    if out != expected:
        fail(f"{name}: the output {out[:200]!r}")

# A regular file: a percentage, rising to the end, then cleared. The file
# is made big enough to take about three seconds, from the time that a
# small one takes.
sample = os.path.join(work, "sample.txt")
with open(sample, "w") as f:
    f.write(GARBLED * 4000)
_, _, took = run(["--each-line", "-o", os.devnull, sample], stderr_tty=False)
lines = int(4000 * min(3 / max(took, 0.01), 200))
# At least three of the pieces the tool treats a file in (a MiB each), so
# that a busy machine that timed the sample slow still sees the share rise.
lines = max(lines, 3 * 2**20 // len(GARBLED.encode()) + 1)
big = os.path.join(work, "big.txt")
output = os.path.join(work, "repaired.txt")
for _ in range(3):  # a busy machine may have timed the sample slow
    with open(big, "w") as f:
        f.write(GARBLED * lines)
    out, err, took = run(["--each-line", "-o", output, big])
    if took >= 1.6:
        break
    lines *= 2
shown = [int(p) for p in re.findall(rb"\rglyphmill-recode: " + re.escape(big.encode()) + rb": (\d+)%", err)]
if took < 1.6 or len(shown) < 2:
    fail(f"a regular file of {took:.1f} s shows {shown} from {err[:300]!r}")
if shown != sorted(shown) or (shown and shown[-1] > 100):
    fail(f"the percentages: {shown}")
if screen(err):
    fail(f"the terminal after a regular file: {screen(err)!r}")
with open(output, "rb") as f:
    if f.read() != (REPAIRED * lines).encode():
        fail("the output of the regular file")

print("progress: " + ("failed" if failed else "ok"))
sys.exit(1 if failed else 0)
