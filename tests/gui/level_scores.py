#!/usr/bin/env python3
"""The first engine's score in a PGN of an xboard match whose colours
alternate (the first engine is White in games 1, 3, 5, ...): wins, draws,
losses, the score in percent and the Elo difference it stands for."""
import math
import re
import sys


def main():
    text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
    results = re.findall(r'^\[Result "([^"]*)"\]', text, re.M)
    wins = draws = losses = 0
    for i, result in enumerate(results):
        white_first = i % 2 == 0
        if result == "1/2-1/2":
            draws += 1
        elif result in ("1-0", "0-1"):
            if (result == "1-0") == white_first:
                wins += 1
            else:
                losses += 1
    games = wins + draws + losses
    if games == 0:
        print("no finished games")
        return
    score = (wins + 0.5 * draws) / games
    clipped = min(max(score, 0.5 / games), 1 - 0.5 / games)
    elo = -400 * math.log10(1 / clipped - 1)
    print(f"+{wins} ={draws} -{losses} of {games}: {100 * score:.0f}% ({elo:+.0f} Elo)")


main()
