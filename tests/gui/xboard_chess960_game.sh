#!/usr/bin/env bash
# Chess960 under a real xboard GUI, headless on a virtual display: tulvaren
# against itself (or another engine that plays it) from a Chess960 start
# position that xboard sets up, GAMES games with the colours changing, each
# to its end. Besides the checks of every xboard game (legal results, no
# illegal move, no error answer, no disputed claim) the engines must have
# been told the variant, and at least one castling must have been played
# in the games, so that O-O and O-O-O went both ways.
#   xboard_chess960_game.sh <tulvaren binary> [games] [start position 0-959, -1 at random] [opponent] [xboard options...]
# The opponent is "self" (the default) or a command that speaks xboard and
# plays fischerandom, for example a UCI engine through polyglot:
#   xboard_chess960_game.sh build/tulvaren 4 -1 "/usr/games/polyglot -noini -ec /usr/games/stockfish"
# (xboard looks the command up itself: give full paths)
set -u
engine=$(realpath "$1")
games=${2:-2}
position=${3:-97}
opponent=${4:-$engine}
shift $(($# < 4 ? $# : 4))
[ "$opponent" = self ] && opponent=$engine
# A plain path is made absolute; a command with arguments is taken as it is.
case $opponent in *" "*) ;; *) opponent=$(realpath "$opponent") ;; esac

xboard_bin=$(command -v xboard || echo /usr/games/xboard)
if [ ! -x "$xboard_bin" ] || ! command -v xvfb-run >/dev/null; then
  echo "xboard or xvfb-run is not installed"
  exit 1
fi

work=$(mktemp -d)
[ -n "${KEEP_XBOARD_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/first" "$work/second"
pgn=$work/games.pgn
debug=$work/games.debug
# 40 moves in 5 seconds: a game of a hundred moves takes well under a
# minute a side. No adjudication: the engines end the game.
timeout 600 xvfb-run -a "$xboard_bin" \
  -fcp "$engine" -fd "$work/first" -scp "$opponent" -sd "$work/second" \
  -variant fischerandom -defaultFrcPosition "$position" \
  -matchGames "$games" -noGUI -tc 0:05 -mps 40 -autoCallFlag true -adjudicateDrawMoves 0 -testClaims true \
  -saveGameFile "$pgn" -debug -nameOfDebugFile "$debug" \
  -popupExitMessage false -popupMoveErrors false -saveSettingsOnExit false "$@" >"$work/xboard.out" 2>&1
rc=$?
if [ $rc -ne 0 ]; then
  echo "xboard ended with status $rc"
  tail -20 "$work/xboard.out"
  exit 1
fi

status=0
source "$(dirname "$0")/xboard_checks.sh"
check_xboard_games chess960 "$pgn" "$debug" "$games" '(first|second)' || status=1
if ! grep -q -E '^[0-9]+ >(first|second) *: variant fischerandom' "$debug"; then
  echo "chess960: xboard did not send the variant"
  status=1
fi
castlings=$(grep -c -E '^[0-9]+ <(first|second) *: move O-O' "$debug")
echo "chess960: $games games from start position $position, $castlings castlings by the engines"
grep -E '^\[(White|Black|Result|FEN|Variant)|\{[^}]*\} *(1-0|0-1|1/2-1/2|\*)' "$pgn"
if [ "$castlings" -eq 0 ]; then
  echo "chess960: no engine castled"
  status=1
fi
exit $status
