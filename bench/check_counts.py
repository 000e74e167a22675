"""Runs one path of bench/game-thread-limits.txt without valgrind and holds
its heap allocations and locks to the table's: exits 1, naming the path and
what it took, when a call took more.

    check_counts.py TABLE DRIVERS_FOLDER PATH
"""

import subprocess
import sys
from fractions import Fraction


def row_of(table, path):
    """The table's row of `path`, as a dictionary of its columns."""
    names = ["driver", "path", "calls", "instructions", "allocations", "plugin_locks",
             "host_locks", "floor"]
    with open(table, encoding="utf-8") as lines:
        for line in lines:
            if line.strip() and not line.startswith("#"):
                fields = line.split(maxsplit=len(names))
                if fields[1] == path:
                    return {**dict(zip(names, fields)), "label": fields[-1].strip()}
    raise SystemExit(f"check_counts.py: {path} is not in {table}")


def main():
    table, drivers, path = sys.argv[1:]
    row = row_of(table, path)
    calls = int(row["calls"])
    name = f"{row['label']} ({path})"
    completed = subprocess.run([f"{drivers}/{row['driver']}", path, str(calls)],
                               capture_output=True, encoding="utf-8")
    if completed.returncode != 0:
        print(f"{name}: {row['driver']} exited with {completed.returncode}: "
              f"{completed.stderr.strip()}")
        return 1
    counted = dict(zip(["plugin_locks", "host_locks", "allocations"],
                       map(int, completed.stdout.split())))
    what = {"plugin_locks": "locks of the plugin's own code", "host_locks": "locks of the host",
            "allocations": "heap allocations"}
    missed = [f"{name}: {float(Fraction(counted[key], calls)):g} {what[key]} a call, more "
              f"than the {row[key]} held"
              for key in what if counted[key] > Fraction(row[key]) * calls]
    print("\n".join(missed) or f"{name}: {counted} over {calls} calls, within the table's")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
