"""Running a program under test, a loopback port nothing listens on, and a
test class that shows a costly run's output when one of its tests fails."""

import socket
import subprocess
import unittest


def run(command, **options):
    """Runs a program to its end and returns it with its output as text. It
    is given as long as it takes: the test's own time-out, which ctest sets,
    bounds it, not a guess of how slow the machine is."""
    return subprocess.run(command, capture_output=True, encoding="utf-8", **options)


def closed_port():
    """A loopback port that nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class ShowsOutputOnFailure(unittest.TestCase):
    """A test class over one costly run of a program, which its tests then
    read: when any of them fails, the run's output (`shown`, set by the
    class) is printed once, after the first failure."""

    shown = ""
    _printed = False

    def run(self, result=None):
        result = result or self.defaultTestResult()
        before = len(result.failures) + len(result.errors)
        super().run(result)
        if len(result.failures) + len(result.errors) > before and not type(self)._printed:
            type(self)._printed = True
            print(f"\n---- {type(self).__name__}: output of the run ----\n{self.shown}",
                  flush=True)
        return result
