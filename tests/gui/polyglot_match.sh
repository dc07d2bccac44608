#!/usr/bin/env bash
# Plays headless xboard games of tulvaren as a UCI engine, turned into an
# xboard engine by polyglot, against fairymax, and checks every game as the
# xboard match does: a legal result, no illegal move, no time forfeit, no
# error answer; and that tulvaren refused nothing polyglot sent it (every
# refusal is an "info string" in polyglot's log).
#   polyglot_match.sh <tulvaren binary> <book directory> <fairymax>
set -u
engine=$(realpath "$1")
bookdir=$2
fairymax=$3

xboard_bin=$(command -v xboard || echo /usr/games/xboard)
polyglot_bin=$(command -v polyglot || echo /usr/games/polyglot)
if [ ! -x "$xboard_bin" ] || [ ! -x "$polyglot_bin" ] || ! command -v xvfb-run >/dev/null; then
  echo "xboard, polyglot or xvfb-run is not installed"
  exit 1
fi

work=$(mktemp -d)
[ -n "${KEEP_XBOARD_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
cp "$bookdir/openings.bok" "$work/" 2>/dev/null || true
status=0
source "$(dirname "$0")/xboard_checks.sh"

# fairymax 5.0b now and then dies on xboard's "computer" command; it gets
# its input through a filter that leaves that command out.
opponent="$(realpath "$(dirname "$0")")/without_computer.sh $fairymax"

# play_match <games> <tag> <xboard options...>
play_match() {
  local games=$1 tag=$2
  shift 2
  local pgn=$work/$tag.pgn debug=$work/$tag.debug pglog=$work/$tag.polyglot.log
  local first="$polyglot_bin -noini -ec $engine -ed $work -log true -lf $pglog"
  timeout 300 xvfb-run -a "$xboard_bin" \
    -fcp "$first" -fd "$work" -scp "$opponent" -sd "$(dirname "$fairymax")" \
    -matchGames "$games" -noGUI "$@" -autoCallFlag true -adjudicateDrawMoves 50 \
    -saveGameFile "$pgn" -debug -nameOfDebugFile "$debug" \
    -popupExitMessage false -popupMoveErrors false -saveSettingsOnExit false >"$work/$tag.out" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    echo "$tag: xboard ended with status $rc"
    tail -20 "$work/$tag.out"
    status=1
    return
  fi
  # polyglot speaks for tulvaren as the first engine.
  check_xboard_games "$tag" "$pgn" "$debug" "$games" first || status=1
  # The answer to a table folder (xboard hands polyglot its own default,
  # which polyglot passes on) is a report, not a refusal; so is the word
  # that a book move is one.
  if grep -E 'info string' "$pglog" | grep -v -E 'info string ((SyzygyPath|GaviotaTbPath): |book move$)'; then
    echo "$tag: tulvaren refused something polyglot sent"
    status=1
  fi
  local moves
  moves=$(grep -c -E 'bestmove [a-h][1-8][a-h][1-8]' "$pglog")
  echo "$tag: $moves bestmove answers from tulvaren"
}

# Eight seconds for 40 moves (polyglot sends movestogo), with pondering,
# so that go ponder, ponderhit and stop are played for real.
play_match 2 control -tc 0:08 -mps 40 -inc -1 -ponderNextMove true
# Three seconds for every 10 moves, a clock that runs low and is refilled
# again and again, without pondering. (Increments are the scripted games'
# part: fairymax reads no fractional increment.)
play_match 1 periods -tc 0:03 -mps 10 -inc -1 -ponderNextMove false
exit $status
