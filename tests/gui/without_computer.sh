#!/bin/sh
# Runs an xboard engine with the line "computer" taken out of its input:
# Fairy-Max 5.0b dies of a segmentation fault on that command about two times
# in five (xboard sends it to both engines of every engine-engine game), which
# ends the game as an error of the other side.
#   without_computer.sh <engine> [arguments]
grep --line-buffered -v -x computer | exec "$@"
