"""The lengths of the game's wide strings: UTF-16 units, and the capacity the
game gives a fresh string of that many."""


def utf16_units(text):
    return len(text.encode("utf-16-le")) // 2


def grown_capacity(count):
    """The game's growth rule for a fresh string of `count` UTF-16 units."""
    return 4 if count <= 4 else min(count + 3 * count // 8 + 16, 2**31 - 1)
