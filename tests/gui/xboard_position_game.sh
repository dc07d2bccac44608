#!/usr/bin/env bash
# Plays one game of tulvaren against itself under a real xboard GUI,
# headless on a virtual display, from a position given as FEN, and checks
# how it ended: xboard tests every result claim, so a draw claimed where
# mate is still possible is a lost game.
#   xboard_position_game.sh <tulvaren binary> <FEN> <allowed endings>
# <allowed endings> is a regular expression the game's final comment must
# match; "Insufficient material" is allowed besides only once a capture has
# left a dead position (no capture, no change of material).
set -u
engine=$(realpath "$1")
fen=$2
endings=$3

xboard_bin=$(command -v xboard || echo /usr/games/xboard)
if [ ! -x "$xboard_bin" ] || ! command -v xvfb-run >/dev/null; then
  echo "xboard or xvfb-run is not installed"
  exit 1
fi

work=$(mktemp -d)
[ -n "${KEEP_XBOARD_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
echo "$fen" >"$work/start.fen"
pgn=$work/game.pgn
debug=$work/game.debug

# Ten seconds for 40 moves: a hundred half-moves to the fifty-move rule
# take well under a minute. No adjudication: the engines end the game.
timeout 300 xvfb-run -a "$xboard_bin" \
  -fcp "$engine" -fd "$work" -scp "$engine" -sd "$work" \
  -matchGames 1 -noGUI -tc 0:10 -mps 40 -autoCallFlag true -adjudicateDrawMoves 0 \
  -loadPositionFile "$work/start.fen" -loadPositionIndex 1 -testClaims true \
  -saveGameFile "$pgn" -debug -nameOfDebugFile "$debug" \
  -popupExitMessage false -popupMoveErrors false -saveSettingsOnExit false >"$work/xboard.out" 2>&1
rc=$?
if [ $rc -ne 0 ]; then
  echo "xboard ended with status $rc"
  tail -20 "$work/xboard.out"
  exit 1
fi

status=0
source "$(dirname "$0")/xboard_checks.sh"
check_xboard_games game "$pgn" "$debug" 1 '(first|second)' || status=1
python3 - "$pgn" "$endings" <<'EOF' || status=1
import re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
moves = re.sub(r"\[[^\]]*\]", "", text)
ending = re.findall(r"\{([^}]*)\}\s*(1-0|0-1|1/2-1/2|\*)\s*$", text.strip())
comment = ending[-1][0] if ending else ""
captured = "x" in re.sub(r"\{[^}]*\}", "", moves)
print("the game ended {%s} after %d moves%s" % (comment, len(re.findall(r"\d+\.", moves)),
                                                " with a capture" if captured else ""))
if re.search(sys.argv[2], comment, re.I):
    sys.exit(0)
if captured and re.search(r"insufficient", comment, re.I):
    sys.exit(0)
print("  not an ending this position allows")
sys.exit(1)
EOF
exit $status
