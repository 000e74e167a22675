"""`lendwatch-sim ask` against the Steam Web API stand-in."""

import json
import os
import subprocess
import unittest

from simtest import SIM, STEAM_WEB_API_HOST, SimTestCase, masked_key

KEY = "SECRET-KEY-0123456789ABCDEF-4321"
ANSWERS = [
    (76561198000000011, {"lender": "76561198000000099"}, "lent (lender 76561198000000099)"),
    (76561198000000010, None, "not lent"),
    (76561198000000012, {"status": 403, "body": "<h1>Forbidden</h1>"}, "key refused"),
    (76561198000000013, {"fail": True}, "no answer"),
    (76561198000000014, {"status": 500, "body": "oops"}, "unreadable answer"),
]


class Ask(SimTestCase):
    def setUp(self):
        super().setUp()
        players = [{"steamid": steam_id, **({"answer": answer} if answer else {})}
                   for steam_id, answer, _ in ANSWERS]
        self.ca = os.path.join(self.dir, "ca.pem")
        self.stand_in = subprocess.Popen(
            [SIM, "stand-in", "--scenario", self.write("scenario.json", {"players": players}),
             "--cacert-out", self.ca],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        first = self.stand_in.stdout.readline().split()
        self.assertEqual(first[:2], ["listening", "on"])
        self.address = first[2]
        self.config = self.write("config.json", {"APIKey": KEY})

    def stop_stand_in(self):
        """Ends the stand-in and returns the requests it received."""
        output, _ = self.stand_in.communicate("", timeout=30)
        return [json.loads(line) for line in output.splitlines()]

    def tearDown(self):
        if self.stand_in.poll() is None:
            self.stop_stand_in()
        super().tearDown()

    def test_one_verdict_a_line_and_never_the_key(self):
        completed = self.sim("ask", "--config", self.config, "--connect-to", self.address,
                             "--cacert", self.ca, *[str(a[0]) for a in ANSWERS])
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stdout.splitlines(),
                         [f"{steam_id}: {verdict}" for steam_id, _, verdict in ANSWERS])
        self.assertNotIn(KEY, completed.stdout + completed.stderr)
        requests = self.stop_stand_in()
        self.assertEqual(len(requests), len(ANSWERS))
        for request in requests:
            self.assertEqual(request["host"], STEAM_WEB_API_HOST)
            self.assertIn(f"?key={masked_key(KEY)}&steamid=", request["target"])
            self.assertNotIn(KEY, request["target"])

    def test_server_not_signed_by_a_trusted_ca_gets_no_answer(self):
        completed = self.sim("ask", "--config", self.config, "--connect-to", self.address,
                             str(ANSWERS[0][0]))
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stdout.splitlines(), [f"{ANSWERS[0][0]}: no answer"])
        self.assertEqual(self.stop_stand_in(), [])

    def test_bad_steam_id_or_config_exit_2(self):
        for args in (["--config", self.config, "7656x"],
                     ["--config", self.write("nokey.json", {}), "1"]):
            with self.subTest(args=args):
                completed = self.sim("ask", "--connect-to", self.address, *args)
                self.assertEqual(completed.returncode, 2)
                self.assertEqual(len(completed.stderr.splitlines()), 1, completed.stderr)


if __name__ == "__main__":
    unittest.main()
