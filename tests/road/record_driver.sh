#!/bin/sh
# Stands in for the communication program where a road case looks at the
# command lines of its run: notes its own command line in the form of
# "pgrep -af" (PID ARGS) and becomes the real program, with the same process
# and arguments. A look at the process table misses a program that ends
# within the look's interval; this record does not.
# Environment: ROAD_DRIVER the real program, ROAD_DRIVER_RECORD the file that
# the line is appended to.
printf '%s %s %s\n' "$$" "$ROAD_DRIVER" "$*" >> "$ROAD_DRIVER_RECORD"
exec "$ROAD_DRIVER" "$@"
