#!/usr/bin/env bash
# The share of the clock tulvaren uses, and how it scores, at several Time
# Usage settings: for each setting and each opponent, GAMES games under a
# headless xboard (tests/gui/play_games.sh, colours alternating) at MPS moves
# in BASE seconds, at most JOBS matches at once (each thinks on one core at
# a time); then a line per match from time_usage.py and the forfeit check
# of check_games.py.
#   time_usage_match.sh <tulvaren binary> <out dir>
# Settings by environment (defaults in brackets): USAGES [100 200 300],
# OPPONENTS [/usr/games/fairymax /usr/games/hoichess], GAMES [40], MPS [40],
# BASE [60], JOBS [3]. The pilot: USAGES="100 200 300"
# OPPONENTS=/usr/games/fairymax GAMES=4.
set -u
here=$(dirname "$(realpath "$0")")
engine=$(realpath "$1")
out=$2
usages=${USAGES:-100 200 300}
opponents=${OPPONENTS:-/usr/games/fairymax /usr/games/hoichess}
games=${GAMES:-40}
mps=${MPS:-40}
base=${BASE:-60}
jobs=${JOBS:-3}
mkdir -p "$out"

# xboard writes a base under a minute as minutes:seconds.
minutes=$((base / 60))
seconds=$((base % 60))
tc=$minutes
[ "$seconds" -ne 0 ] && tc=$(printf '%d:%02d' "$minutes" "$seconds")

# A game lasts at most about two controls a side; a whole match gets ample room.
timeout=$((games * (4 * base + 120)))
for usage in $usages; do
  for opponent in $opponents; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 5; done
    dir=$out/usage$usage-$(basename "$opponent")
    GAME_TIMEOUT=$timeout "$here/play_games.sh" "$engine" "$opponent" "$games" "$dir" \
      -tc "$tc" -mps "$mps" -firstOptions "Time Usage=$usage" >"$dir.log" 2>&1 &
  done
done
wait
for usage in $usages; do
  for opponent in $opponents; do
    dir=$out/usage$usage-$(basename "$opponent")
    printf 'Time Usage %s vs %s: ' "$usage" "$(basename "$opponent")"
    python3 "$here/time_usage.py" "$mps" "$base" "$dir"
    python3 "$here/check_games.py" "$dir/games.pgn" "$games" >/dev/null 2>&1 || echo "  check_games.py: $dir/games.pgn has faults"
  done
done
