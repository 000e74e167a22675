#!/usr/bin/env bash
# Sets up what `lendwatch.exe ask` needs under Wine to reach the local
# stand-in of the Steam Web API, and prints the command to type in another
# terminal. Builds lendwatch-sim (Linux) and lendwatch.exe with the two test
# helpers (Windows), then, in a throw-away folder with a Wine prefix of its
# own: starts `lendwatch-sim stand-in` with the example scenario's answers
# and an HTTP CONNECT proxy on the loopback that tunnels
# api.steampowered.com:443 to it, makes that proxy the prefix's default
# WinHTTP proxy (tests/windows/SetDefaultProxy.cpp, what `netsh winhttp set
# proxy` does), adds the stand-in's throw-away CA to the prefix's root store
# (tests/windows/TrustCertificate.cpp), and writes a config.json with a key
# of the right form. Nothing outside the folder changes. Ctrl-C (or the end
# of standard input) stops the stand-in and the proxy and removes the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

cmake --preset default >/dev/null
cmake --build --preset default --target lendwatch-sim >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows --target lendwatch TrustCertificate SetDefaultProxy >/dev/null
# The host name the programs were built for (a build setting).
host=$(sed -n 's/^LENDWATCH_STEAM_WEB_API_HOST:STRING=//p' build/CMakeCache.txt)

program=$(cat <<'EOF'
import json, os, shlex, sys, tempfile
from keys import KEY
from programs import run
from proxies import ConnectProxy
from standin import StandIn
from wine import WineFolder, wine_command

wine, tool, trust, set_proxy, sim, scenario, host = sys.argv[1:]
folder = WineFolder("lendwatch-try-ask-")
stand_in = None
try:
    ca = os.path.join(folder.path, "ca.pem")
    stand_in = StandIn(sim, scenario, ca)
    proxy = ConnectProxy({f"{host}:443": stand_in.port})
    for helper, argument in ((set_proxy, proxy.address), (trust, ca)):
        done = run(wine_command(wine, helper, argument), env=folder.env, errors="replace")
        if done.returncode != 0:
            sys.exit(f"try-windows-ask.sh: {os.path.basename(helper)} {argument} failed: "
                     f"{done.stderr.strip()}")
    with open(os.path.join(folder.path, "config.json"), "w", encoding="utf-8") as file:
        json.dump({"APIKey": KEY, "Whitelist": []}, file)
    environment = " ".join(f"{name}={shlex.quote(folder.env[name])}"
                           for name in ("WINEPREFIX", "WINEDEBUG"))
    command = " ".join(map(shlex.quote, wine_command(wine, tool)))
    print(f"""
The stand-in of the Steam Web API listens on {stand_in.address}, with the
answers of {scenario}; the
Wine prefix's default WinHTTP proxy, {proxy.address}, tunnels {host}:443 to it,
and its root store trusts the stand-in's CA. In another terminal, type:

  cd {shlex.quote(folder.path)}
  {environment} {command} ask --config config.json 76561198000000010 76561198000000011 76561198000000012 76561198000000013 76561198000000014

It prints, one a line: not lent; lent (lender 76561198000000099); key refused;
key refused again, as the stand-in drops that answer after its headers and
Wine's WinHTTP reads it as an empty one (Linux's lendwatch says "no answer
(connection closed without an answer)"); unreadable answer. Each answer is
used once; later checks of the same Steam ID are answered "not lent".
Press Ctrl-C here to stop the stand-in and the proxy and remove the folder.""",
          flush=True)
    try:
        sys.stdin.read()
    except KeyboardInterrupt:
        pass
finally:
    if stand_in is not None:
        stand_in.process.kill()
        stand_in.process.wait()
    folder.remove("-k")
EOF
)

PYTHONPATH=tests/support PYTHONDONTWRITEBYTECODE=1 python3 -c "${program}" \
  "$(command -v wine)" "$PWD/build/windows/bin/lendwatch.exe" \
  "$PWD/build/windows/bin/TrustCertificate.exe" "$PWD/build/windows/bin/SetDefaultProxy.exe" \
  "$PWD/build/bin/lendwatch-sim" "$PWD/examples/scenario.json" "${host}"
