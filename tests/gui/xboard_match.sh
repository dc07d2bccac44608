#!/usr/bin/env bash
# Plays short games under a real xboard GUI, headless on a virtual X display,
# and checks that every game ends with a legal result: no illegal move, no
# crash, no time forfeit.
#   xboard_match.sh <tulvaren binary> <book directory> <first opponent> <games> [<second opponent> <games>]
# An opponent is "self" (tulvaren against tulvaren) or the path of another
# xboard engine. A last game of tulvaren against itself at ten seconds of
# sudden death always follows.
set -u
engine=$(realpath "$1")
bookdir=$2
shift 2

xboard_bin=$(command -v xboard || echo /usr/games/xboard)
if [ ! -x "$xboard_bin" ] || ! command -v xvfb-run >/dev/null; then
  echo "xboard or xvfb-run is not installed"
  exit 1
fi

work=$(mktemp -d)
[ -n "${KEEP_XBOARD_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
cp "$bookdir/openings.bok" "$work/" 2>/dev/null || true
status=0
source "$(dirname "$0")/xboard_checks.sh"

# play_match <opponent> <games> <tag> [xboard time-control options]
play_match() {
  local opponent=$1 games=$2 tag=$3
  shift 3
  # Twenty seconds for 40 moves, drawn by adjudication after 50 moves, so a
  # game lasts well under a minute; the engines alternate colours.
  local control=(-tc 0:20 -mps 40 -inc -1 -adjudicateDrawMoves 50)
  [ $# -gt 0 ] && control=("$@")
  local second=$engine seconddir=$work
  if [ "$opponent" != self ]; then
    second=$opponent
    seconddir=$(dirname "${opponent##* }")
  fi
  local pgn=$work/$tag.pgn debug=$work/$tag.debug
  timeout 300 xvfb-run -a "$xboard_bin" \
    -fcp "$engine" -fd "$work" -scp "$second" -sd "$seconddir" \
    -matchGames "$games" -noGUI "${control[@]}" -autoCallFlag true \
    -saveGameFile "$pgn" -debug -nameOfDebugFile "$debug" \
    -popupExitMessage false -popupMoveErrors false -saveSettingsOnExit false >"$work/$tag.out" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    echo "$tag: xboard ended with status $rc"
    tail -20 "$work/$tag.out"
    status=1
    return
  fi
  # tulvaren (always the first engine, the second too against itself) must
  # answer every command an interface sends without an error.
  local ours='first'
  [ "$opponent" = self ] && ours='(first|second)'
  check_xboard_games "$tag" "$pgn" "$debug" "$games" "$ours" || status=1
}

n=1
other=
while [ $# -ge 2 ]; do
  play_match "$1" "$2" "match$n"
  [ "$1" != self ] && other=$1
  n=$((n + 1))
  shift 2
done
# One game with pondering on ("hard"): tulvaren thinks on the opponent's time
# (the opponent is kept from pondering: see without_pondering.sh).
if [ -n "$other" ]; then
  play_match "$(realpath "$(dirname "$0")")/without_pondering.sh $other" 1 "ponder$n" \
    -tc 0:20 -mps 40 -inc -1 -adjudicateDrawMoves 50 -ponderNextMove true
  if ! grep -q -E '^[0-9]+ >first *: hard' "$work/ponder$n.debug"; then
    echo "ponder$n: xboard did not switch pondering on"
    status=1
  fi
fi
# xboard's node clock with four threads a side: 50,000 nodes a second, 40
# moves in ten seconds. xboard charges each move by the nodes of its last
# thinking line, every thread's, which the engine's own clock must count too.
play_match self 1 "nodes$n" -tc 0:10 -mps 40 -inc -1 -adjudicateDrawMoves 50 \
  -firstNPS 50000 -secondNPS 50000 -smpCores 4
# Ten seconds for the whole game: a clock that only ever runs down, the
# engine must spread it over every move however long the game lasts.
play_match self 1 "match$n" -tc 0:10 -inc 0 -adjudicateDrawMoves 0
exit $status
