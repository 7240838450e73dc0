"""Runs a program in a pseudo-terminal of 80 x 25 and talks to it like a person.

Used by bench/run for the whole-process figures: the bytes the terminal gets,
the CPU time while waiting, the time to a screen and the peak memory.
"""
import fcntl
import os
import pty
import select
import struct
import termios
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")


class Session:
    def __init__(self, argv, cwd, env=None, rows=25, cols=80, term="xterm-256color"):
        self.out = bytearray()
        environ = dict(os.environ)
        environ.update({"TERM": term, "LINES": str(rows), "COLUMNS": str(cols)})
        environ.pop("KESTRANE_PRINTER", None)
        if env:
            environ.update(env)
        self.started = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(cwd)
            try:
                os.execvpe(argv[0], argv, environ)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.rusage = None
        self.status = None

    def _read(self, timeout):
        r, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not r:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return False
        if not data:
            return False
        self.out += data
        return True

    def wait_for(self, needle, timeout=10.0):
        """Reads until `needle` (bytes) appears in the output after this call."""
        start = len(self.out)
        deadline = time.monotonic() + timeout
        while needle not in self.out[start:]:
            if time.monotonic() > deadline:
                raise TimeoutError(f"{needle!r} did not appear")
            self._read(deadline - time.monotonic())
        return time.monotonic()

    def wait_for_any(self, needle, timeout=10.0):
        """Like wait_for, but also finds `needle` in what was read before."""
        if needle in self.out:
            return time.monotonic()
        return self.wait_for(needle, timeout)

    def settle(self, quiet=0.3, timeout=10.0):
        """Reads until the program has been quiet for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self._read(quiet):
                return
        raise TimeoutError("output did not settle")

    def send(self, data):
        os.write(self.fd, data if isinstance(data, bytes) else data.encode())

    def bytes_for(self, data, quiet=0.3):
        """The number of bytes the terminal gets in answer to `data`."""
        self.settle(quiet)
        before = len(self.out)
        self.send(data)
        self.settle(quiet)
        return len(self.out) - before

    def peak_kib(self):
        """The program's peak resident memory so far (VmHWM, reset by exec, so
        the driver's own memory before the exec does not count)."""
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def cpu_seconds(self):
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLK_TCK

    def finish(self, timeout=10.0):
        """Waits for the program to end; returns its rusage."""
        deadline = time.monotonic() + timeout
        while True:
            pid, status, rusage = os.wait4(self.pid, os.WNOHANG)
            if pid:
                self.status, self.rusage = status, rusage
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, 9)
                raise TimeoutError("program did not end")
            self._read(0.05)
        try:
            while self._read(0.01):
                pass
        finally:
            os.close(self.fd)
        return self.rusage
