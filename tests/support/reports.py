"""The JSON-lines report the hosts write, read with the look-ups the tests
need."""

import json

ANY = object()


def matches(event, kind, player, fields):
    return (event["event"] == kind and (player is ANY or event.get("player") == player) and
            all(event.get(key) == value for key, value in fields.items()))


class Report:
    """The events of a JSON-lines report, as the hosts write them, with the
    look-ups the tests need."""

    def __init__(self, events):
        self.events = events

    @classmethod
    def read(cls, path):
        with open(path, encoding="utf-8") as file:
            return cls([json.loads(line) for line in file.read().splitlines()])

    def of(self, kind, player=ANY, **fields):
        """The events of `kind` whose fields hold the values given; `player`
        may be given in place, and None means an event of no player."""
        return [e for e in self.events if matches(e, kind, player, fields)]

    def one(self, kind, **fields):
        """The one event of `kind` with those fields, None for none or more."""
        found = self.of(kind, **fields)
        return found[0] if len(found) == 1 else None

    def index(self, kind, player=ANY, **fields):
        """The position of the first event of `kind` with those fields."""
        for position, event in enumerate(self.events):
            if matches(event, kind, player, fields):
                return position
        return None

    def between(self, first, last):
        """The events after the first `first` and before the first `last`."""
        begin, end = self.index(first), self.index(last)
        if begin is None or end is None:
            return None
        return self.events[begin + 1:end]

    def players(self, role):
        return [p for p in self.of("player") if p["role"] == role]

    def log_messages(self, level=None):
        return [e["message"] for e in self.of("log") if level is None or e["level"] == level]
