#!/usr/bin/env bash
# Plays short games under a real xboard GUI, headless on a virtual X display,
# and checks that every game ends with a legal result: no illegal move, no
# crash, no time forfeit.
#   xboard_match.sh <tulvaren binary> <book directory> <first opponent> <games> [<second opponent> <games>]
# An opponent is "self" (tulvaren against tulvaren) or the path of another
# xboard engine.
set -u
engine=$1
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

play_match() {
  local opponent=$1 games=$2 tag=$3
  local second=$engine seconddir=$work
  if [ "$opponent" != self ]; then
    second=$opponent
    seconddir=$(dirname "$opponent")
  fi
  local pgn=$work/$tag.pgn debug=$work/$tag.debug
  # Twenty seconds for 40 moves, drawn by adjudication after 50 moves, so a
  # game lasts well under a minute; the engines alternate colours.
  timeout 300 xvfb-run -a "$xboard_bin" \
    -fcp "$engine" -fd "$work" -scp "$second" -sd "$seconddir" \
    -matchGames "$games" -noGUI -tc 0:20 -mps 40 -inc -1 -autoCallFlag true \
    -adjudicateDrawMoves 50 -saveGameFile "$pgn" -debug -nameOfDebugFile "$debug" \
    -popupExitMessage false -popupMoveErrors false >"$work/$tag.out" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    echo "$tag: xboard ended with status $rc"
    tail -20 "$work/$tag.out"
    status=1
    return
  fi
  python3 "$(dirname "$0")/check_games.py" "$pgn" "$games" || status=1
  if grep -E 'Illegal move' "$debug" | grep -v '^[0-9]* >' ; then
    echo "$tag: an illegal move was sent"
    status=1
  fi
}

n=1
while [ $# -ge 2 ]; do
  play_match "$1" "$2" "match$n"
  n=$((n + 1))
  shift 2
done
exit $status
