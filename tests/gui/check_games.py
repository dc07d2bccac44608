#!/usr/bin/env python3
"""Checks the games of a PGN file written by xboard: every game has a
result, and no game was lost by tulvaren through a time forfeit, an illegal
move, a crash or any other abnormal end. An opponent that loses on time is
reported but is not a fault of the engine under test.
   check_games.py <pgn file> <expected number of games>"""
import re
import sys

ABNORMAL = re.compile(r"illegal|forfeit|on time|flag fell|crash|disconnect|exit|unfinished|abort", re.I)
ENGINE = "tulvaren"


def games(text):
    for chunk in re.split(r"\n(?=\[Event )", text.strip()):
        if chunk.strip():
            yield chunk


def tag(game, name):
    m = re.search(r'^\[%s "([^"]*)"\]' % name, game, re.M)
    return m.group(1) if m else ""


def losers(game, result):
    white, black = tag(game, "White"), tag(game, "Black")
    return {"1-0": [black], "0-1": [white]}.get(result, [white, black])


def main():
    pgn, expected = sys.argv[1], int(sys.argv[2])
    try:
        text = open(pgn, encoding="utf-8", errors="replace").read()
    except OSError as e:
        print("cannot read %s: %s" % (pgn, e))
        return 1
    found = list(games(text))
    status = 0
    if len(found) != expected:
        print("%d of %d games were played" % (len(found), expected))
        status = 1
    for n, game in enumerate(found, 1):
        result = tag(game, "Result")
        ending = re.findall(r"\{([^}]*)\}\s*(1-0|0-1|1/2-1/2|\*)\s*$", game)
        comment = ending[-1][0] if ending else ""
        print("game %d: %s - %s %s {%s}" % (n, tag(game, "White"), tag(game, "Black"), result, comment))
        if result not in ("1-0", "0-1", "1/2-1/2"):
            print("  the game has no result")
            status = 1
        elif ABNORMAL.search(comment):
            if any(name.startswith(ENGINE) for name in losers(game, result)):
                print("  tulvaren lost the game abnormally")
                status = 1
            else:
                print("  (the opponent lost abnormally)")
    return status


if __name__ == "__main__":
    sys.exit(main())
