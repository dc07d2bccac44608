#!/usr/bin/env bash
# Plays games under a headless xboard at any control and keeps everything
# for reading afterwards: the PGN, xboard's debug log (every command sent and
# every answer) and the engines' own logs. No draw adjudication unless asked
# for, and xboard keeps none of these options in its settings file.
#   play_games.sh <tulvaren binary> <opponent: self or engine path> <games> <out dir> [xboard options...]
# Example, 40 moves in 1 minute:
#   play_games.sh build/tulvaren /usr/games/fairymax 2 /tmp/m1 -tc 1 -mps 40
set -u
engine=$(realpath "$1")
opponent=$2
games=$3
out=$4
shift 4

xboard_bin=$(command -v xboard || echo /usr/games/xboard)
mkdir -p "$out/first" "$out/second"
bookdir=$(dirname "$0")/../../data
cp "$bookdir/openings.bok" "$out/first/" 2>/dev/null || true
second=$engine
seconddir=$out/second
first=$engine
if [ "$opponent" = self ]; then
  cp "$bookdir/openings.bok" "$out/second/" 2>/dev/null || true
else
  second=$(realpath "$opponent")
fi
# SWAP=1 lets the opponent play the first engine's part (White in game 1).
if [ -n "${SWAP:-}" ]; then
  first=$second
  second=$engine
  cp "$bookdir/openings.bok" "$out/second/" 2>/dev/null || true
fi
echo "load before: $(uptime)" >"$out/load"
timeout "${GAME_TIMEOUT:-3000}" xvfb-run -a "$xboard_bin" \
  -fcp "$first" -fd "$out/first" -scp "$second" -sd "$seconddir" \
  -matchGames "$games" -noGUI -autoCallFlag true \
  -saveGameFile "$out/games.pgn" -debug -nameOfDebugFile "$out/xboard.debug" \
  -popupExitMessage false -popupMoveErrors false -adjudicateDrawMoves 0 \
  -saveSettingsOnExit false "$@" >"$out/xboard.out" 2>&1
rc=$?
echo "load after: $(uptime)" >>"$out/load"
echo "xboard status $rc"
grep -E '^\[(White|Black|Result|TimeControl)|\{[^}]*\} *(1-0|0-1|1/2-1/2|\*)' "$out/games.pgn"
exit $rc
