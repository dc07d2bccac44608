# The checks every headless xboard game of these scripts must pass, sourced
# by them: a legal result for each game, no illegal move sent, no error
# answer from tulvaren and no result claim that xboard disputed.
#   check_xboard_games <tag> <pgn> <debug file> <games> <tulvaren's side: first, second or (first|second)>
# Prints what failed; returns 1 if anything did.
check_xboard_games() {
  local tag=$1 pgn=$2 debug=$3 games=$4 ours=$5 ok=0
  python3 "$(dirname "${BASH_SOURCE[0]}")/check_games.py" "$pgn" "$games" || ok=1
  if grep -E 'Illegal move' "$debug" | grep -v '^[0-9]* >'; then
    echo "$tag: an illegal move was sent"
    ok=1
  fi
  if grep -E "^[0-9]+ <$ours *: (Error|tellusererror)" "$debug"; then
    echo "$tag: tulvaren answered a command with an error"
    ok=1
  fi
  # xboard tests every result claim; a disputed one would be a loss.
  if grep -i -E 'false (draw|win|mate|claim)|invalid (claim|result)' "$pgn" "$debug"; then
    echo "$tag: xboard disputed a result claim"
    ok=1
  fi
  return $ok
}
