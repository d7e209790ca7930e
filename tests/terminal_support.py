"""A program run with its standard error on a terminal, as a person at a
terminal would see its progress line: shared by the tracer's and the
sweep's tests (each test script's own folder is on sys.path)."""
import fcntl
import os
import pty
import select
import struct
import subprocess
import termios


def on_terminal(command, *, columns=0, wait_s=120, **popen):
    """Runs command with standard error on a terminal (of that width, or one
    that does not say), the rest as popen says: its exit code and what the
    terminal showed. Fails when the terminal shows nothing for wait_s."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    process = subprocess.Popen(command, stderr=slave, **popen)
    os.close(slave)
    shown = b""
    while True:
        ready, _, _ = select.select([master], [], [], wait_s)
        if not ready:
            process.kill()
            raise AssertionError(f"{os.path.basename(command[0])} showed nothing for {wait_s} s")
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal closed with the program
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    return process, shown.decode()
