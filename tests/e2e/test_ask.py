"""`lendwatch ask` against the Steam Web API stand-in."""

import os
import shutil
import unittest

from check_config_cases import KEY_CASES, expected_lines, file_bytes
from config_places import PLACES, WHITELISTED, check_found, check_refused, make_place
from keys import KEY, key_pieces, masked_key
from programs import closed_port, run
from proxies import FAILING_PROXIES, ConnectProxy, FailingProxy, proxy_failed
from simtest import SIM, STEAM_WEB_API_HOST, TOOL, SimTestCase
from standin import (DROPPED_WITHOUT_LENGTH, KEY_REFUSED, KICKED, LENT, NAME_NOT_RESOLVED,
                     NOT_LENT, PARTIAL_ANSWERS, REDIRECTS, StandIn, stand_in_scenario)

ANSWERS = [
    (*LENT[:2], LENT[2] + KICKED),
    NOT_LENT,
    KEY_REFUSED,
    (76561198000000013, {"status": 200, "body": ""}, "key refused (HTTP 200)"),
    (76561198000000014, {"status": 500, "body": "oops"}, "unreadable answer (HTTP 500)"),
    # Delayed far beyond the time-out that the other answers are given.
    (76561198000000015, {"delay_ms": 30000}, "no answer (timed out)"),
    *PARTIAL_ANSWERS,
    DROPPED_WITHOUT_LENGTH,
    *REDIRECTS,
]
# A lent player, answered so each time ask is asked for him.
KICKED_PLAYER = 76561198000000030
KICKED_ANSWERS = [(KICKED_PLAYER, {"lender": LENT[1]["lender"]}, None)] * 6

# A proxy that answers the tunnel's request with 200 and then header lines
# without end: more than libcurl takes of an answer's headers, then it closes.
BREAKS_OFF_AFTER_200 = (
    "breaks off after 200",
    b"HTTP/1.1 200 Connection established\r\n" + b"X-Padding: x\r\n" * 25000,
    "it answered the tunnel's request with HTTP 200 but broke off or never ended its answer, "
    "so no tunnel opened")

# Proxy settings that libcurl reads no address in, and why ask says so.
UNREADABLE_PROXIES = [
    (" http://127.0.0.1:3128", "it has a space before or after the address"),
    ("http://127.0.0.1:3128 ", "it has a space before or after the address"),
    ("http://proxy host:3128", "it holds a space"),
    ("http://admin:p@ss@127.0.0.1:3128",
     "it holds more than one @ (an @ in a user name or password is written %40)"),
    ("http://127.0.0.1:65536", "its port is not a number from 0 to 65535"),
    ("http://:3128", "it names no host"),
    ("http://127.0.0.1:31\n28", "its character 20 is a control character, \\x0a"),
    ("http://\x1b[2J127.0.0.1:3128", "its character 8 is a control character, \\x1b"),
    ("http://pro_xy!:3128", "its host name is not valid"),
]

# The port libcurl takes for a proxy setting that names none.
DEFAULT_PROXY_PORTS = [("http://127.0.0.1", "127.0.0.1:1080"), ("127.0.0.1", "127.0.0.1:1080"),
                       ("socks5h://127.0.0.1", "127.0.0.1:1080"),
                       ("https://127.0.0.1", "127.0.0.1:443")]

# The environment's proxy variables, each row those set (True: to a proxy,
# False: empty), for the curl command line to judge which one an https
# request goes through.
PROXY_VARIABLE_ROWS = [
    {"https_proxy": True}, {"HTTPS_PROXY": True}, {"all_proxy": True}, {"ALL_PROXY": True},
    {"http_proxy": True}, {"HTTP_PROXY": True},
    {"https_proxy": True, "HTTPS_PROXY": True, "all_proxy": True, "ALL_PROXY": True},
    {"HTTPS_PROXY": True, "all_proxy": True, "ALL_PROXY": True},
    {"all_proxy": True, "ALL_PROXY": True},
    {"https_proxy": False, "HTTPS_PROXY": True}, {"https_proxy": False, "all_proxy": True},
    {"all_proxy": False, "ALL_PROXY": True}, {"https_proxy": False},
]
# no_proxy and NO_PROXY (None: unset), for the curl command line to judge
# whether the Steam Web API's host goes past the proxy.
NO_PROXY_ROWS = [
    (None, None), ("", None), ("*", None), (None, "*"), ("", "*"), ("-", "*"),
    ("{host}", None), ("{host}.", None), ("{host}..", None), (".{domain}", None),
    ("..{domain}", None), ("{domain}", None), ("{domain}.", None), ("powered.com", None),
    ("com", None), ("{HOST}", None), ("\t{host}", None), (" {host} ", None),
    ("other.example, {host}", None), ("other.example {host}", None),
    ("other.example\t{host}", None), (",,{host},", None), ("other.example\n,{host}", None),
    ("*.{domain}", None), ("* ", None), ("*,other.example", None), ("{host}:443", None),
    ("i.{host}", None), ("ap{domain}", None), (".", None), (None, "{host}"),
]


class Ask(SimTestCase):
    def setUp(self):
        super().setUp()
        self.ca = os.path.join(self.dir, "ca.pem")
        self.stand_in = StandIn(SIM, self.write("scenario.json",
                                           stand_in_scenario(ANSWERS + KICKED_ANSWERS)),
                                self.ca)
        self.address = self.stand_in.address
        self.config = self.write("config.json", {"APIKey": KEY})

    def tearDown(self):
        self.stand_in.close()
        super().tearDown()

    def ask(self, *steam_ids, connect_to=None, cacert=True, config=None, timeout=5, env=None):
        """`cacert`: True for the stand-in's CA, False for none, or a path;
        `env`: variables to set for the run."""
        trust = ["--cacert", self.ca if cacert is True else cacert] if cacert else []
        return run([TOOL, "ask", "--timeout", str(timeout), "--config", config or self.config,
                    "--connect-to", connect_to or self.address, *trust, *map(str, steam_ids)],
                   env={**os.environ, **(env or {})})

    def test_one_verdict_a_line_and_never_the_key(self):
        completed = self.ask(*[a[0] for a in ANSWERS])
        self.assertEqual(completed.returncode, 1, completed.stderr)
        self.assertEqual(completed.stdout.splitlines(),
                         [f"{steam_id}: {verdict}" for steam_id, _, verdict in ANSWERS])
        self.assertEqual(key_pieces(completed.stdout + completed.stderr), [])
        requests = self.stand_in.stop()
        self.assertEqual(len(requests), len(ANSWERS))
        for request in requests:
            self.assertEqual(request["host"], STEAM_WEB_API_HOST)
            self.assertIn(f"?key={masked_key(KEY)}&steamid=", request["target"])

    def test_exit_0_only_when_every_id_is_answered(self):
        # Each Steam ID's planned answers go to its requests in turn: the
        # refused key (ANSWERS[2]) and the time-out (ANSWERS[5]) come before
        # answers once, and are used up by the last case, where both IDs
        # get the stand-in's clean answer.
        refused, timed_out = ANSWERS[2][0], ANSWERS[5][0]
        lent, clean = ANSWERS[0][0], ANSWERS[1][0]
        cases = [
            ("a refused key before answers", [refused, lent, clean], 1),
            ("a time-out before an answer", [timed_out, clean], 1),
            ("every ID answered", [refused, clean], 0),
        ]
        for name, steam_ids, code in cases:
            with self.subTest(name):
                completed = self.ask(*steam_ids)
                self.assertEqual(completed.returncode, code, completed.stdout)
                self.assertEqual(len(completed.stdout.splitlines()), len(steam_ids))

    def test_whitelisted_id_is_asked_and_said_to_be_never_asked_by_the_plugin(self):
        lent, clean = ANSWERS[0][0], ANSWERS[1][0]
        config = self.write("whitelist.json", {"APIKey": KEY, "Whitelist": [lent]})
        completed = self.ask(lent, clean, config=config)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stdout.splitlines(), [
            f"{lent}: lent (lender 76561198000000099); whitelisted, so the plugin never "
            "asks for this player",
            f"{clean}: not lent"])

    def test_other_forms_are_read_as_the_id_they_hold_and_shown_as_given(self):
        steam_id = NOT_LENT[0]  # 76561198000000010, account 39734282
        forms = ["[U:1:39734282]", "STEAM_0:0:19867141", "STEAM_1:0:19867141",
                 f"https://steamcommunity.com/profiles/{steam_id}/",
                 f"steamcommunity.com/profiles/{steam_id}"]
        # A leading zero names the same account, shown without it.
        completed = self.ask(*forms, f"0{steam_id}")
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stdout.splitlines(),
                         [f"{steam_id} ({form}): not lent" for form in forms] +
                         [f"{steam_id}: not lent"])
        self.assertEqual(len(self.stand_in.stop()), len(forms) + 1)

    def test_a_lent_player_is_said_to_see_the_kick_message_as_the_game_gets_it(self):
        steam_id = KICKED_PLAYER
        cases = [
            ("not ASCII", "Ausgeliehen – tschüss", '"Ausgeliehen – tschüss" (21 characters)'),
            ("a surrogate pair counts two", "Bye 👋", '"Bye 👋" (6 characters)'),
            ("a line break shown escaped", "Bye\n\u001b[2J",
             '"Bye\\x0a\\x1b[2J" (8 characters)'),
            ("the game's text ends at a zero character", "ab\u0000cd", '"ab" (2 characters)'),
            ("empty", "", '"" (0 characters)'),
        ]
        for name, message, seen in cases:
            with self.subTest(name):
                config = self.write("kick.json", {"APIKey": KEY, "KickMessage": message})
                completed = self.ask(steam_id, config=config)
                self.assertEqual(completed.stdout.splitlines(),
                                 [f"{steam_id}: {LENT[2]}; the plugin kicks the player, who is "
                                  f"shown {seen}"], completed.stderr)
        config = self.write("kick.json", {"APIKey": KEY, "KickMessage": 42})
        completed = self.ask(steam_id, config=config)
        self.assertEqual(completed.stdout.splitlines(),
                         [f'{steam_id}: {LENT[2]}; "KickMessage" is not text, so the plugin '
                          "cannot kick the player (lendwatch check-config says more)"])

    def test_no_answer_says_why(self):
        steam_id = ANSWERS[1][0]
        cases = [
            ("certificate not trusted", {"cacert": False}),
            ("connection refused", {"connect_to": f"127.0.0.1:{closed_port()}"}),
            (NAME_NOT_RESOLVED, {"connect_to": "no-such-host.invalid:443"}),
        ]
        for reason, options in cases:
            with self.subTest(reason[:24]):
                # Time enough for a slow resolver to say the name is unknown.
                completed = self.ask(steam_id, timeout=20, **options)
                self.assertEqual(completed.returncode, 1)
                self.assertEqual(completed.stdout.splitlines(),
                                 [f"{steam_id}: no answer ({reason})"])
        self.assertEqual(self.stand_in.stop(), [])

    def test_through_the_proxy_that_https_proxy_names(self):
        proxy = ConnectProxy({f"{STEAM_WEB_API_HOST}:443": self.stand_in.port})
        completed = run([TOOL, "ask", "--timeout", "5", "--config", self.config,
                         "--cacert", self.ca, *[str(a[0]) for a in ANSWERS[:2]]],
                        env={**os.environ, "https_proxy": f"http://{proxy.address}"})
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stdout.splitlines(),
                         [f"{steam_id}: {verdict}" for steam_id, _, verdict in ANSWERS[:2]])
        self.assertEqual(set(proxy.asked), {f"CONNECT {STEAM_WEB_API_HOST}:443 HTTP/1.1"})
        self.assertEqual(len(self.stand_in.stop()), 2)

    def test_without_config_asks_with_the_plugins_of_the_server_it_is_run_in(self):
        found = [place for place in PLACES if not place.refused and not place.missing]
        for index, place in enumerate(PLACES):
            with self.subTest(place.name):
                folder = os.path.join(self.dir, f"place{index}")
                completed = run([TOOL, "ask", "--timeout", "5", "--connect-to", self.address,
                                 "--cacert", self.ca, str(WHITELISTED)],
                                cwd=make_place(folder, place))
                said = (completed.returncode, completed.stdout.splitlines(), completed.stderr)
                if place.refused:
                    check_refused(self, place, folder, str, "/", *said,
                                  "lendwatch ask --config FILE STEAMID...")
                else:
                    check_found(self, place, folder, str, "/", *said, lambda named: [
                        f"{WHITELISTED}: not lent; whitelisted, so the plugin never asks for "
                        "this player"])
        self.assertEqual(len(self.stand_in.stop()), len(found))

    def test_a_failing_proxy_is_named_with_its_setting_never_its_password(self):
        steam_id = NOT_LENT[0]
        for name, answer, what in [*FAILING_PROXIES, BREAKS_OFF_AFTER_200]:
            for variable in ("https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
                with self.subTest(name, variable=variable):
                    address = (f"127.0.0.1:{closed_port()}" if answer == "closed port"
                               else FailingProxy(answer).address)
                    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("proxy")}
                    env[variable] = f"http://admin:s3cret@{address}"
                    completed = run([TOOL, "ask", "--timeout", "1", "--config", self.config,
                                     "--cacert", self.ca, str(steam_id)], env=env)
                    self.assertEqual(completed.returncode, 1, completed.stderr)
                    reason = proxy_failed(address, f"the environment's {variable}", what)
                    self.assertEqual(completed.stdout.splitlines(),
                                     [f"{steam_id}: no answer ({reason})"])
                    self.assertNotIn("s3cret", completed.stdout + completed.stderr)
        env = {**os.environ, "https_proxy": "http://no-such-proxy.invalid:3128"}
        completed = run([TOOL, "ask", "--timeout", "20", "--config", self.config, str(steam_id)],
                        env=env)
        reason = proxy_failed("no-such-proxy.invalid:3128", "the environment's https_proxy",
                              "its name is not resolved")
        self.assertEqual(completed.stdout.splitlines(), [f"{steam_id}: no answer ({reason})"])
        self.assertEqual(self.stand_in.stop(), [])

    def test_a_proxy_setting_that_cannot_be_read_is_named_with_why(self):
        steam_id = NOT_LENT[0]
        for value, why in UNREADABLE_PROXIES:
            for variable in ("https_proxy", "ALL_PROXY"):
                with self.subTest(value, variable=variable):
                    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("proxy")}
                    env[variable] = value
                    completed = run([TOOL, "ask", "--timeout", "2", "--config", self.config,
                                     str(steam_id)], env=env)
                    self.assertEqual(completed.returncode, 1, completed.stderr)
                    self.assertEqual(completed.stdout.splitlines(), [
                        f"{steam_id}: no answer (the environment's {variable} cannot be read as "
                        f"a proxy's address: {why}; the Steam Web API was not reached)"])
                    self.assertNotIn("p@ss", completed.stdout)
        self.assertEqual(self.stand_in.stop(), [])

    def test_a_proxy_without_a_port_is_named_on_the_port_libcurl_takes(self):
        steam_id = NOT_LENT[0]
        for value, address in DEFAULT_PROXY_PORTS:
            with self.subTest(value):
                completed = self.ask(steam_id, timeout=2, env={"https_proxy": value})
                self.assertTrue(completed.stdout.startswith(
                    f"{steam_id}: no answer (the proxy {address}, named by the environment's "
                    "https_proxy, failed: "), completed.stdout)

    def test_the_proxy_and_no_proxy_are_read_as_the_curl_command_line_reads_them(self):
        curl = shutil.which("curl")
        self.assertIsNotNone(curl, "curl, which scripts/setup.sh installs, is not found")
        variables = sorted({name for row in PROXY_VARIABLE_ROWS for name in row})
        proxies = {name: ConnectProxy({}) for name in variables}
        # Both go straight to a closed loopback port, or to a proxy on the
        # loopback that refuses the tunnel: no name is ever looked up.
        direct = f"127.0.0.1:{closed_port()}"
        url = f"https://{STEAM_WEB_API_HOST}/"
        programs = {
            "curl": [curl, "-q", "-s", "-o", os.devnull, "--max-time", "5", "--connect-to",
                     f"::{direct}", url],
            "lendwatch": [TOOL, "ask", "--timeout", "5", "--config", self.config,
                          "--connect-to", direct, str(NOT_LENT[0])],
        }

        def went_through(variables_set, no_proxy):
            """The variable whose proxy each program went through, or None."""
            env = {k: v for k, v in os.environ.items() if not k.lower().endswith("proxy")}
            env.update({name: f"http://{proxies[name].address}" if to_proxy else ""
                        for name, to_proxy in variables_set.items()})
            env.update({name: value for name, value in zip(("no_proxy", "NO_PROXY"), no_proxy)
                        if value is not None})
            seen = {}
            for program, command in programs.items():
                before = {name: len(proxy.asked) for name, proxy in proxies.items()}
                run(command, env=env)
                asked = [name for name, proxy in proxies.items()
                         if len(proxy.asked) > before[name]]
                self.assertLessEqual(len(asked), 1, (program, asked))
                seen[program] = asked[0] if asked else None
            return seen

        host = STEAM_WEB_API_HOST
        for row in PROXY_VARIABLE_ROWS:
            with self.subTest(variables=row):
                seen = went_through(row, (None, None))
                self.assertEqual(seen["lendwatch"], seen["curl"], seen)
        for no_proxy in NO_PROXY_ROWS:
            values = tuple(None if value is None else value.format(
                host=host, HOST=host.upper(), domain=host.split(".", 1)[1]) for value in no_proxy)
            with self.subTest(no_proxy=values):
                seen = went_through({"https_proxy": True}, values)
                self.assertEqual(seen["lendwatch"], seen["curl"], seen)
        self.assertEqual(self.stand_in.stop(), [])

    def test_no_proxy_naming_the_host_sends_it_past_the_proxy(self):
        steam_id = NOT_LENT[0]
        for no_proxy in (STEAM_WEB_API_HOST, "." + STEAM_WEB_API_HOST.split(".", 1)[-1], "*"):
            with self.subTest(no_proxy=no_proxy):
                completed = self.ask(steam_id, env={
                    "https_proxy": f"http://127.0.0.1:{closed_port()}", "no_proxy": no_proxy})
                self.assertEqual(completed.stdout.splitlines(), [f"{steam_id}: not lent"],
                                 completed.stderr)

    def test_unusable_input_exit_2_with_check_config_sentence(self):
        not_pem = self.write("not-a-certificate.pem", "hello")
        cases = [
            (["7656x"], self.config, 'lendwatch: "7656x" is not a Steam ID'),
            # Other universes than the public one, and brackets that do not pair.
            *((["76561198000000010", form], self.config,
               f'lendwatch: "{form}" is not a Steam ID; ask for the player\'s 17-digit Steam ID')
              for form in ("STEAM_2:0:19867141", "STEAM_5:0:19867141", "[U:1:39734282",
                           "U:1:39734282]")),
            (["https://steamcommunity.com/id/gaben/"], self.config,
             'lendwatch: "https://steamcommunity.com/id/gaben/" is a profile\'s custom address, '
             "which names no Steam ID; ask the player for the 17-digit Steam ID, 7656119..., "
             "which Steam shows on https://store.steampowered.com/account/"),
            (["76561198000000010", "39734274"], self.config,
             "lendwatch: 39734274 is no individual account's Steam ID (the Steam IDs of "
             "individual accounts are 76561197960265729 to 76561202255233023); if it is "
             "a 32-bit account ID, ask for 76561198000000002."),
            (["https://steamcommunity.com/profiles/76561197960265728/"], self.config,
             '"https://steamcommunity.com/profiles/76561197960265728/" is not a Steam ID'),
            (["76561197960265728"], self.config, "ask for the player's 17-digit Steam ID"),
            (["76561198000000010"], self.write("nokey.json", {}), '"APIKey" is missing'),
            (["76561198000000010"], self.write("broken.json", '{"APIKey": "k" 1}'),
             "this is not valid JSON, so the plugin does not load: parse error at line 1, "
             "column 16:"),
            (["76561198000000010"], self.write("placeholder.json", {"APIKey": "YOUR-KEY-HERE"}),
             '"APIKey" is still a placeholder'),
            (["76561198000000010"], self.dir, "is a folder"),
            (["76561198000000010"], {"connect_to": "127.0.0.1"},
             "lendwatch: --connect-to \"127.0.0.1\" is not HOST:PORT; give the host and its "
             "port, as in 127.0.0.1:8443"),
            (["76561198000000010"], {"connect_to": "127.0.0.1:65536"},
             "the port must be a number from 1 to 65535"),
            (["76561198000000010"], {"cacert": os.path.join(self.dir, "absent.pem")},
             f"lendwatch: --cacert {os.path.join(self.dir, 'absent.pem')}: there is no "
             "such file"),
            (["76561198000000010"], {"cacert": self.dir}, "is a folder, not a certificate"),
            (["76561198000000010"], {"cacert": not_pem}, "holds no certificate in PEM form"),
        ]
        for steam_ids, config, text in cases:
            with self.subTest(text):
                options = config if isinstance(config, dict) else {"config": config}
                completed = self.ask(*steam_ids, **options)
                self.assertEqual(completed.returncode, 2)
                self.assertIn(text, completed.stderr.splitlines()[0])
                self.assertEqual(completed.stdout, "")
                self.assertNotIn("json.exception", completed.stderr)
        self.assertEqual(self.stand_in.stop(), [])

    def test_a_steam_id_refused_is_echoed_escaped_bounded_and_never_as_a_key(self):
        shaped = "a text shaped like a Steam Web API key"
        cases = [
            ("a\nFAKE: not lent", '"a\\x0aFAKE: not lent" is not a Steam ID'),
            ("\x1b[2J\u202eid", '"\\x1b[2J\\xe2\\x80\\xaeid" is not a Steam ID'),
            ("1" * 1000, f'"{"1" * 80}..." (1000 bytes in all) is not a Steam ID'),
            ("\u00e9" * 41, '"' + "\u00e9" * 40 + '..." (82 bytes in all) is not a Steam ID'),
            (KEY, f"{shaped} is not a Steam ID"),
            (KEY.lower(), f"{shaped} is not a Steam ID"),
            (f"key={KEY}!", f"{shaped} is not a Steam ID"),
            # A run of 33 has not the key's shape, nor has a run of 31.
            ("FEDCBA9876543210" * 2 + "A", f'"{"FEDCBA9876543210" * 2}A" is not a Steam ID'),
            ("fedcba9876543210fedcba987654321-x",
             '"fedcba9876543210fedcba987654321-x" is not a Steam ID'),
            ("0" * 32, f"{shaped} is no individual account's Steam ID"),
        ]
        for argument, said in cases:
            with self.subTest(said):
                completed = self.ask(argument)
                self.assertEqual((completed.returncode, completed.stdout), (2, ""))
                self.assertEqual(len(completed.stderr.splitlines()), 1, completed.stderr)
                self.assertTrue(completed.stderr.startswith(f"lendwatch: {said}"),
                                completed.stderr)
                self.assertEqual(key_pieces(completed.stderr), [])
        # Zeros before an account's 17 digits make a text of the key's shape.
        padded = "0" * 15 + str(NOT_LENT[0])
        completed = self.ask(padded)
        self.assertEqual(completed.stdout.splitlines()[0], f"{NOT_LENT[0]} ({shaped}): not lent")
        self.assertEqual(completed.returncode, 0, completed.stderr)

    def test_a_file_that_holds_the_key_where_the_reading_stops_never_shows_it(self):
        for name, content, _, findings in KEY_CASES:
            with self.subTest(name):
                config = self.write("config.json", file_bytes(content, b"\n"))
                completed = self.ask("76561198000000010", config=config)
                self.assertEqual((completed.returncode, completed.stdout), (2, ""))
                lines = completed.stderr.splitlines()
                wanted = expected_lines(config, findings)
                self.assertEqual(len(lines), len(wanted), lines)
                for line, (prefix, text) in zip(lines, wanted):
                    self.assertTrue(line.startswith(prefix) and text in line, (line, text))
                self.assertEqual(key_pieces(completed.stderr), [], lines)
        self.assertEqual(self.stand_in.stop(), [])


if __name__ == "__main__":
    unittest.main()
