"""The Steam Web API key the tests put in config files, and how the programs
must show it: masked in a report, never 8 characters of it in a row in
output that keeps it secret."""

# A key of the Steam Web API's form: 32 hexadecimal digits.
KEY = "0123456789ABCDEF0123456789ABCDEF"


def masked_key(key):
    """The key as the hosts record it in a request: all but its last four
    characters masked, or all of them when it is shorter than 16."""
    shown = 4 if len(key) >= 16 else 0
    return "*" * (len(key) - shown) + key[len(key) - shown:]


def key_pieces(text, key=KEY):
    """The runs of 8 consecutive characters of `key` that `text` holds: none
    in output that keeps the key secret."""
    return sorted({key[at:at + 8] for at in range(len(key) - 7) if key[at:at + 8] in text})
