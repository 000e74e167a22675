"""Running Windows programs under Wine in a throw-away prefix."""

import os
import shutil
import subprocess
import tempfile
import unittest

from logs import TIME_ZONE
from programs import run


def wine_environment(prefix):
    """The environment of a Wine program in the throw-away prefix `prefix`:
    headless, quiet, in TIME_ZONE, taking the version.dll beside the program
    over Wine's own."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", TZ=TIME_ZONE,
               WINEDLLOVERRIDES="mscoree,mshtml=;version=n,b")
    return env


def wine_command(wine, *arguments):
    """The command that runs `wine` with `arguments` with the address space
    laid out without randomisation. This Wine has no preloader to reserve
    the addresses Windows programs need before Linux maps the loader's heap,
    which sits just after the loader at 0x7d000000 and, randomised, lands
    now and then over the shared user data at 0x7ffe0000: the program then
    fails to start ("failed to map the shared user data: c0000018").
    Without randomisation the heap lies well below it. Where the machine
    forbids turning randomisation off (a container's system-call filter may),
    Wine runs as it is, and a start can then fail as it did before."""
    return [*NO_RANDOMISATION, wine, *arguments]


def _no_randomisation():
    """The prefix that runs a program without address randomisation, or none
    where the machine does not allow it."""
    if shutil.which("setarch") is None:
        return []
    probe = subprocess.run(["setarch", "-R", "true"], capture_output=True)
    return ["setarch", "-R"] if probe.returncode == 0 else []


NO_RANDOMISATION = _no_randomisation()


def end_wine(env, how="-w"):
    """Ends the prefix's wineserver: "-w" waits for its programs, "-k" kills
    them."""
    wineserver = shutil.which("wineserver")
    if wineserver:
        subprocess.run([wineserver, how], env=env)


class WineFolder:
    """A throw-away folder for a test run under Wine, with the Wine prefix
    the run's programs share inside it."""

    def __init__(self, name):
        self.path = tempfile.mkdtemp(prefix=name)
        self.env = wine_environment(os.path.join(self.path, "prefix"))

    def remove(self, end=None):
        """Removes the folder, once its wineserver has ended as `end` ("-w"
        or "-k", see end_wine) says; None when no Wine program ran."""
        if end:
            end_wine(self.env, end)
        shutil.rmtree(self.path, ignore_errors=True)


def module_wine_folder(name, end):
    """The WineFolder a test module's tests share, made by its setUpModule:
    removed once the module's tests have run, its wineserver ended as `end`
    says (see WineFolder.remove)."""
    folder = WineFolder(name)
    unittest.addModuleCleanup(folder.remove, end)
    return folder


def windows_path(path):
    """The path as Wine shows it to Windows programs (drive Z: is /)."""
    return "Z:" + path.replace("/", "\\")


# Wine takes the system's ANSI code page from the language of the locale
# (French: 1252) and reads Linux file names in the locale's character set,
# UTF-8. The locale is made from Debian's locale sources (package locales)
# into the run's folder, which LOCPATH names.
ANSI_LOCALE = "fr_FR.UTF-8"
ANSI_CODE_PAGE = 1252


def ansi_locale_env(wine_folder):
    """What a Wine program's environment adds for ANSI_LOCALE, made once in
    `wine_folder` (a WineFolder)."""
    folder = os.path.join(wine_folder.path, "locales")
    if not os.path.isdir(os.path.join(folder, ANSI_LOCALE)):
        os.makedirs(folder, exist_ok=True)
        done = run(["localedef", "-i", "fr_FR", "-f", "UTF-8",
                    os.path.join(folder, ANSI_LOCALE)])
        if done.returncode != 0:
            raise AssertionError(f"localedef could not make {ANSI_LOCALE} (is the package "
                                 f"locales installed?):\n{done.stdout}{done.stderr}")
    return {"LOCPATH": folder, "LC_ALL": ANSI_LOCALE}
