"""`lendwatch-sim stand-in`, the Steam Web API stand-in, with the answers the
tests give it and the verdict `lendwatch ask` prints for each."""

import json
import subprocess

from plugin_texts import DEFAULT_KICK_MESSAGE, KEY_WARNING

LENDER_ID = "76561198000000099"
NAME_NOT_RESOLVED = ("name not resolved; check this machine's network connection, its "
                     "DNS server and the firewall")

# Stand-in answers for `lendwatch ask`, each with the verdict ask prints:
# (Steam ID, the scenario's answer or None for a clean one, verdict).
LENT = (76561198000000011, {"lender": LENDER_ID}, f"lent (lender {LENDER_ID})")
NOT_LENT = (76561198000000010, None, "not lent")
# What ask adds to a lent verdict for a player not whitelisted, with a
# config.json that sets no "KickMessage".
KICKED = (f'; the plugin kicks the player, who is shown "{DEFAULT_KICK_MESSAGE}" '
          "(51 characters)")
KEY_REFUSED = (76561198000000012, {"status": 403, "body": "<h1>Forbidden</h1>"},
               "key refused (HTTP 403)")
# Redirects, which ask never follows on any system: the stand-in's Location
# leads back to itself, so a client that follows one sends a request more.
REDIRECTS = [
    (76561198000000016, {"status": 302, "body": ""},
     f'redirected (HTTP 302), not followed; the plugin takes its empty body for a refused '
     f'key ("{KEY_WARNING}")'),
    (76561198000000017, {"status": 301, "body": '{"response":{"lender_steamid":"0"}}'},
     "redirected (HTTP 301), not followed; the plugin reads its body as not lent"),
]
# Answers that do not come whole, which ask must tell the same way on every
# system: connections closed right after the headers and within the body,
# before the length the headers announce, and bodies at and beyond the 1 MiB
# that the plugin's host takes.
CUT_SHORT = "no answer (connection closed before the end of the answer)"
_CLEAN = '{"response":{"lender_steamid":"0"}}'
_LARGEST = _CLEAN + " " * (2**20 - len(_CLEAN))
PARTIAL_ANSWERS = [
    (76561198000000020, {"cut_after": 0}, CUT_SHORT),
    (76561198000000021, {"lender": LENDER_ID, "cut_after": 10}, CUT_SHORT),
    (76561198000000022, {"status": 200, "body": _LARGEST}, "not lent"),
    (76561198000000023, {"status": 200, "body": _LARGEST + " "},
     "no answer (answer larger than 1 MiB, which the plugin's host takes for a failed "
     "request)"),
]
# A connection closed after headers that announce no length (chunked), before
# the last chunk.
DROPPED_WITHOUT_LENGTH = (76561198000000024, {"fail": True}, CUT_SHORT)


def stand_in_scenario(answers):
    """The scenario of the stand-in that gives `answers` (rows like LENT)."""
    return {"players": [{"steamid": steam_id, **({"answer": answer} if answer else {})}
                        for steam_id, answer, _ in answers]}


class StandIn:
    """`lendwatch-sim stand-in`: the Steam Web API stand-in, serving the
    answers of a scenario file over HTTPS until it is stopped, its CA
    certificate written to `ca`."""

    def __init__(self, sim, scenario, ca):
        self.process = subprocess.Popen(
            [sim, "stand-in", "--scenario", scenario, "--cacert-out", ca],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline()
        if first.split()[:2] != ["listening", "on"]:
            self.process.kill()
            self.process.wait()
            raise AssertionError(f"the stand-in did not start: {first!r}")
        self.address = first.split()[2]
        self.port = int(self.address.rsplit(":", 1)[1])

    def stop(self):
        """Ends the stand-in and returns the requests it received."""
        output, _ = self.process.communicate("")
        return [json.loads(line) for line in output.splitlines()]

    def close(self):
        if self.process.poll() is None:
            self.stop()
