#!/usr/bin/env bash
# The seal-picture fuzz target: scripts/fuzz.sh gif [seconds] (see there).
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz.sh" gif "$@"
