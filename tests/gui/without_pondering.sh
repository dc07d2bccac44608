#!/bin/sh
# Runs an xboard engine with the line "hard" taken out of its input, so that
# it never ponders: Fairy-Max 5.0b can crash (segmentation fault) when told to
# ponder, which would end a game meant to test the other engine's pondering.
#   without_pondering.sh <engine> [arguments]
grep --line-buffered -v -x hard | exec "$@"
