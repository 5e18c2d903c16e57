#!/usr/bin/env bash
# Fails when ctest's JUnit report lists a test that did not run (a skipped test), unless the
# test's output says why it cannot run on this machine: a line that begins "cannot run here:"
# (GTEST_SKIP() << "cannot run here: …").
# Usage: scripts/check-skips.sh BUILD/ctest-results.xml
set -euo pipefail
report="${1:?usage: scripts/check-skips.sh ctest-results.xml}"
[ -f "$report" ] || { echo "no ctest report at $report" >&2; exit 1; }
awk '
  /<testcase / {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    notrun = ($0 ~ /status="notrun"/); reason = ""
  }
  notrun && /^cannot run here:/ && reason == "" { reason = $0 }
  /<\/testcase>/ {
    if (notrun) {
      if (reason == "") { printf "skipped without a reason: %s\n", name; bad++ }
      else { printf "skipped: %s (%s)\n", name, reason }
    }
    notrun = 0
  }
  END { if (bad) { printf "%d test(s) skipped: a test that needs a tool finds it installed by scripts/install-deps.sh\n", bad; exit 1 } }
' "$report"
