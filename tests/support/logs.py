"""The plugin's log lines and the local time they show."""

import re
import time

# "%D %R [logger][level] message", the pattern the plugin sets on the sinks.
LOG_LINE = re.compile(r"^(\d\d/\d\d/\d\d \d\d:\d\d) \[(\w+)\]\[(\w+)\] (.*)$")

# The time zone the hosts run in where a test reads the time of a line: five
# hours west of UTC, without daylight saving, so that local time differs
# from UTC.
TIME_ZONE = "EST5"
TIME_ZONE_OFFSET = -5 * 3600


def log_line(line):
    """(minute, logger, level, message) of a log line, None for another text."""
    match = LOG_LINE.match(line)
    return match.groups() if match else None


def local_minutes(begin, end):
    """Every "%D %R" of TIME_ZONE from `begin` to `end` (seconds since the
    epoch)."""
    minute = int(begin) // 60 * 60
    shown = set()
    while minute <= end:
        shown.add(time.strftime("%m/%d/%y %H:%M", time.gmtime(minute + TIME_ZONE_OFFSET)))
        minute += 60
    return shown
