#!/usr/bin/env bash
# The level ladder: tulvaren's Skill Levels against one another (each level
# against the next one up) and against reference engines, GAMES games a
# pairing under a headless xboard (tests/gui/play_games.sh, colours
# alternating) at BASE seconds + INC seconds a move, at most JOBS matches at
# once; then one line a pairing from level_scores.py (the score of the
# pairing's first player, the lower level or the level against the engine).
#   level_ladder.sh <tulvaren binary> <out dir>
# Settings by environment (defaults in brackets): LEVELS [0 5 10 15 20],
# OPPONENTS [/usr/games/fairymax /usr/games/hoichess], GAMES [40], BASE
# [0:10], INC [0.1], JOBS [4]. The pilot: OPPONENTS=/usr/games/fairymax GAMES=4.
set -u
here=$(dirname "$(realpath "$0")")
engine=$(realpath "$1")
out=$2
levels=${LEVELS:-0 5 10 15 20}
opponents=${OPPONENTS:-/usr/games/fairymax /usr/games/hoichess}
games=${GAMES:-40}
base=${BASE:-0:10}
inc=${INC:-0.1}
jobs=${JOBS:-4}
mkdir -p "$out"
timeout=$((games * 120 + 300))

start() {  # dir, opponent, xboard options...
  local dir=$1 opponent=$2
  shift 2
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 5; done
  GAME_TIMEOUT=$timeout "$here/play_games.sh" "$engine" "$opponent" "$games" "$dir" \
    -tc "$base" -inc "$inc" "$@" >"$dir.log" 2>&1 &
}

previous=
for level in $levels; do
  [ -n "$previous" ] && start "$out/level$previous-level$level" self \
    -firstOptions "Skill Level=$previous" -secondOptions "Skill Level=$level"
  for opponent in $opponents; do
    start "$out/level$level-$(basename "$opponent")" "$opponent" -firstOptions "Skill Level=$level"
  done
  previous=$level
done
wait
for dir in "$out"/level*/; do
  printf '%s: ' "$(basename "$dir")"
  python3 "$here/level_scores.py" "$dir/games.pgn"
done
