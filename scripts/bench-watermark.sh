#!/usr/bin/env bash
# Benchmark (not a test): each range picture-watermark export (VN_SignPDF_New_AddWaterMarkByPic2,
# centred, and VN_SignPDF_New_AddWaterMarkByPicEx) on every page of a generated PDF, beside two
# floors measured in the same run: cp of the same file, and the reader alone dumping every page
# once with VN_SignPDF_New_OnUserGetObjData (what the exports must ask of it). The handle is
# opened outside the timed part. Prints wall time and peak memory at each page count, so that a
# peak growing with the pages shows. Goal: time within 1.5 times the sum of the two floors, peak
# memory flat (the same within a few MB at 100 and 1,000 pages).
#
#   scripts/bench-watermark.sh                  100 and 1,000 pages
#   QL_BENCH_PAGES="100 1000 3000" QL_BENCH_RUNS=3 scripts/bench-watermark.sh
#
# QL_BENCH_RUNS: runs per measurement (the fastest time and the largest peak; default 3).
# QL_BENCH_BUILD_DIR: the build folder (default build-bench-watermark). Generated files go to a
# temporary folder under TMPDIR that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

counts="${QL_BENCH_PAGES:-100 1000}"
runs="${QL_BENCH_RUNS:-3}"
build="${QL_BENCH_BUILD_DIR:-build-bench-watermark}"

. scripts/bench-common.sh
bench_host "$build" watermark_bench
cmake --build "$build" --target VN_SigReadPDF >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/ql-bench-watermark.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/dumps"
export TMPDIR="$work/tmp"

rows=()
for pages in $counts; do
  in="$work/in-$pages.pdf"
  out="$work/out-$pages.pdf"
  "$host" make "$pages" "$in"
  qpdf --check "$in" >/dev/null || { echo "generated file $in is not a valid PDF" >&2; exit 1; }
  run_timed c cp "$in" "$work/copy.pdf"
  rm -f "$work/copy.pdf"
  run_timed d "$host" dump "$in" "$work/dumps"
  for op in pic2 picex; do
    run_timed q "$host" "$op" "$in" "$out"
    qpdf --check "$out" >/dev/null || { echo "$op wrote an unsound PDF" >&2; exit 1; }
    rm -f "$out"
    [ "$op" = pic2 ] && name=VN_SignPDF_New_AddWaterMarkByPic2 || name=VN_SignPDF_New_AddWaterMarkByPicEx
    read -r ct cm <<<"$c"
    read -r dt dm <<<"$d"
    read -r qt qm <<<"$q"
    rows+=("$(awk -v n="$pages" -v name="$name" -v ct="$ct" -v cm="$cm" -v dt="$dt" -v dm="$dm" -v qt="$qt" -v qm="$qm" 'BEGIN {
      printf "| %5d | %-34s | %7.3f s %7.1f MB | %7.3f s %7.1f MB | %7.3f s %7.1f MB | %5.2fx |\n",
        n, name, ct, cm / 1024, dt, dm / 1024, qt, qm / 1024, (ct + dt > 0 ? qt / (ct + dt) : 0) }')")
  done
  rm -f "$in"
done

echo
echo "| pages | export                             | cp                  | reader dumps        | export              | /sum  |"
echo "|-------|------------------------------------|---------------------|---------------------|---------------------|-------|"
printf '%s\n' "${rows[@]}"
