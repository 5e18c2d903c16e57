#!/usr/bin/env bash
# Benchmark (not a test): signs generated PDFs through the older VN_SignPDF_MutiSignature (the
# reader's work files prepared outside the timed part) and prints, side by side, wall time and
# peak memory of the export and of the floor (cp plus sha1sum of the same file), measured in the
# same run. The goal: time within twice the floor, memory flat in the file size.
#
#   scripts/bench-oldsign.sh            sizes 20 and 200 MB
#   QL_BENCH_SIZES="20 50" QL_BENCH_RUNS=3 scripts/bench-oldsign.sh
#
# QL_BENCH_RUNS: runs per measurement (the fastest time and the largest peak; default 3).
# QL_BENCH_BUILD_DIR: the build folder (default build-bench-old). Generated files go to a
# temporary folder under TMPDIR that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="${QL_BENCH_SIZES:-20 200}"
runs="${QL_BENCH_RUNS:-3}"
build="${QL_BENCH_BUILD_DIR:-build-bench-old}"

. scripts/bench-common.sh
bench_host "$build" oldsign_bench

work="$(mktemp -d "${TMPDIR:-/tmp}/ql-bench-old.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/MY"

# The user's store: one certificate with its key, which the older signer takes.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/MY/bench.key" -out "$work/MY/bench.pem" \
  -days 30 -subj "/CN=Older Bench Signer" >/dev/null 2>&1
cat >"$work/settings.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<settings><CertStoreFolder>$work/MY</CertStoreFolder></settings>
XML
export QUILLORA_SETTINGS="$work/settings.xml"

rows=()
for mb in $sizes; do
  in="$work/in-$mb.pdf"
  out="$work/out-$mb.pdf"
  make_pdf "$in" "$mb"
  qpdf --check "$in" >/dev/null || { echo "generated file $in is not a valid PDF" >&2; exit 1; }

  measure f bash -c 'floor "$1" "$2"' _ "$in" "$work/copy.pdf"
  rm -f "$work/copy.pdf"

  # Each run: the work files again (not timed; the export consumes them), then the export alone.
  best="" peak=0
  for ((r = 0; r < runs; r++)); do
    prev="$(TMPDIR="$work/tmp" "$host" prepare "$in" "$work/seal.gif")"
    /usr/bin/time -f '%e %M' -o "$work/time.txt" env TMPDIR="$work/tmp" "$host" sign "$in" "$out" "$work/seal.gif" \
      "$prev" >"$work/cmd.log" 2>&1 || { echo "the export failed" >&2; cat "$work/cmd.log" >&2; exit 1; }
    read -r t m < <(tail -n 1 "$work/time.txt")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$t"; fi
    [ "$m" -gt "$peak" ] && peak="$m"
  done
  # Not timed: the output is a sound PDF whose signature covers the whole file and verifies.
  verify_signed "$out" "$mb MB"
  rm -f "$out" "$in"

  read -r ft fm <<<"$f"
  rows+=("$(awk -v mb="$mb" -v ft="$ft" -v fm="$fm" -v qt="$best" -v qm="$peak" 'BEGIN {
    printf "| %6d MB | %7.2f s %8.1f MB | %7.2f s %8.1f MB | %4.2fx |",
      mb, ft, fm / 1024, qt, qm / 1024, (ft > 0 ? qt / ft : 0) }')")
done

echo
echo "| file      | floor (cp + sha1sum)  | VN_SignPDF_MutiSignature | time  |"
echo "|           | wall      peak RSS    | wall      peak RSS       | /floor|"
echo "|-----------|-----------------------|--------------------------|-------|"
printf '%s\n' "${rows[@]}"
