#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the whole test suite.
# Usage: scripts/test.sh [extra CMake arguments]; QL_BUILD_DIR picks the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
build="${QL_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja "$@"
cmake --build "$build"
# The JUnit report lets .ci/run find tests that were skipped (scripts/check-skips.sh).
case "$build" in /*) report="$build/ctest-results.xml" ;; *) report="$PWD/$build/ctest-results.xml" ;; esac
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 900 --output-junit "$report"
