#!/usr/bin/env python3
"""How much of its clock tulvaren used in the games of one or more match
directories written by play_games.sh (tulvaren the first engine): the time
spent per move as xboard's clock saw it (the engine's clock in the "time"
command before each of its moves, the link included), as a share of the
control's time per move, the lowest clock it ever moved on, its score and
any game it lost on time.
   time_usage.py <moves per control> <base seconds> <match dir>...
The last move of each game is not counted: no clock reading follows it."""
import re
import sys

ENGINE = "tulvaren"
ON_TIME = re.compile(r"forfeit|on time|flag fell|time out", re.I)


def clock_readings(debug_text):
    """The engine's clock (centiseconds) before each of its moves, game by game."""
    games, current = [], None
    for line in debug_text.splitlines():
        m = re.search(r">first : (new|time (-?\d+))$", line)
        if not m:
            continue
        if m.group(1) == "new":
            current = []
            games.append(current)
        elif current is not None:
            current.append(int(m.group(2)))
    return [g for g in games if g]


def spent_per_move(readings, base_cs):
    """Centiseconds each move took: a rise of the clock is a new control period."""
    spent = []
    for before, after in zip(readings, readings[1:]):
        spent.append(before - after + (base_cs if after > before else 0))
    return spent


def pgn_games(text):
    return [c for c in re.split(r"\n(?=\[Event )", text.strip()) if c.strip()]


def tag(game, name):
    m = re.search(r'^\[%s "([^"]*)"\]' % name, game, re.M)
    return m.group(1) if m else ""


def score_of(game):
    result = tag(game, "Result")
    white = tag(game, "White").startswith(ENGINE)
    if result == "1/2-1/2":
        return 0.5
    if result in ("1-0", "0-1"):
        return 1.0 if (result == "1-0") == white else 0.0
    return None


def lost_on_time(game):
    result = tag(game, "Result")
    white = tag(game, "White").startswith(ENGINE)
    lost = (result == "0-1" and white) or (result == "1-0" and not white)
    return lost and ON_TIME.search(game) is not None


def main():
    moves, base = int(sys.argv[1]), float(sys.argv[2])
    base_cs = int(round(base * 100))
    spent, lowest, points, played, forfeits = [], None, 0.0, 0, 0
    for directory in sys.argv[3:]:
        with open(directory + "/xboard.debug", errors="replace") as f:
            for readings in clock_readings(f.read()):
                spent += spent_per_move(readings, base_cs)
                low = min(readings)
                lowest = low if lowest is None else min(lowest, low)
        with open(directory + "/games.pgn", errors="replace") as f:
            for game in pgn_games(f.read()):
                s = score_of(game)
                if s is not None:
                    points += s
                    played += 1
                if lost_on_time(game):
                    forfeits += 1
    per_move = sum(spent) / len(spent) / 100 if spent else 0.0
    share = per_move / (base / moves)
    print("games %d  score %.1f/%d (%.0f%%)  moves %d  %.2f s a move  %.0f%% of %.2f s  "
          "lowest clock %.2f s  lost on time %d"
          % (played, points, played, 100 * points / played if played else 0, len(spent), per_move,
             100 * share, base / moves, (lowest or 0) / 100, forfeits))


if __name__ == "__main__":
    main()
