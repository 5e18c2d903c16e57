#!/usr/bin/env bash
# Benchmark (not a test): VN_SignPDF_New_FindTXTSignature with many positions on a generated PDF of
# many pages (one large image of random bytes drawn on every page), beside cp of the same file,
# measured in the same run; prints wall time and peak memory of both. The goal: within 4 times cp,
# peak memory flat in the file size (the update grows with the positions times the seal's size).
#
#   scripts/bench-findtext.sh            a 500 MB file of 100 pages, 1,000 positions
#   QL_BENCH_SIZES="50 500" QL_BENCH_PAGES=100 QL_BENCH_POSITIONS=1000 QL_BENCH_RUNS=3 scripts/bench-findtext.sh
#
# QL_BENCH_RUNS: runs per measurement (the fastest time and the largest peak; default 3).
# QL_BENCH_BUILD_DIR: the build folder (default build-bench-findtext). Generated files go to a
# temporary folder under TMPDIR that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="${QL_BENCH_SIZES:-500}"
pages="${QL_BENCH_PAGES:-100}"
positions="${QL_BENCH_POSITIONS:-1000}"
runs="${QL_BENCH_RUNS:-3}"
build="${QL_BENCH_BUILD_DIR:-build-bench-findtext}"

. scripts/bench-common.sh
bench_host "$build" findtext_bench
cmake --build "$build" --target quillora-sign-demo >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/ql-bench-findtext.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"

# Demo material (a test PFX with password "demo", a seal); the demo makes it on its first run.
QL_DEMO_VERIFY=0 TMPDIR="$work/tmp" "$build/out/quillora-sign-demo" >"$work/demo.log" 2>&1 ||
  { cat "$work/demo.log"; exit 1; }
pfx="$build/demo/demo.pfx"
seal="$build/demo/seal.gif"

# make_pages_pdf OUT MB PAGES: PAGES pages that all draw one image of MB megabytes of random bytes.
make_pages_pdf() {
  local out="$1" mb="$2" n="$3"
  local width=1024 height=$((mb * 1024)) length=$((mb * 1024 * 1024))
  local -a off
  local kids="" p
  for ((p = 0; p < n; p++)); do kids+="$((6 + 2 * p)) 0 R "; done
  printf '%%PDF-1.7\n%%\342\343\317\323\n' >"$out"
  add() { off[$1]=$(stat -c %s "$out"); shift; printf "$@" >>"$out"; }
  add 1 '1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n'
  add 2 '2 0 obj\n<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 595 842] >>\nendobj\n' "$kids" "$n"
  add 3 '3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n'
  local content="q 400 0 0 400 97 300 cm /Im1 Do Q BT /F1 24 Tf 72 760 Td (Benchmark page) Tj ET"
  add 4 '4 0 obj\n<< /Length %d >>\nstream\n%s\nendstream\nendobj\n' $((${#content} + 1)) "$content"
  add 5 '5 0 obj\n<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8 /Length %d >>\nstream\n' \
    "$width" "$height" "$length"
  head -c "$length" /dev/urandom >>"$out"
  printf '\nendstream\nendobj\n' >>"$out"
  for ((p = 0; p < n; p++)); do
    add $((6 + 2 * p)) '%d 0 obj\n<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im1 5 0 R >> /Font << /F1 3 0 R >> >> /Contents 4 0 R >>\nendobj\n' $((6 + 2 * p))
    add $((7 + 2 * p)) '%d 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n' $((7 + 2 * p))
  done
  local xref count=$((6 + 2 * n))
  xref=$(stat -c %s "$out")
  {
    printf 'xref\n0 %d\n0000000000 65535 f \n' "$count"
    for ((p = 1; p < count; p++)); do printf '%010d 00000 n \n' "${off[$p]}"; done
    printf 'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' "$count" "$xref"
  } >>"$out"
}

# verify_cms PDF: qpdf finds no error, the one /ByteRange covers the whole file but its window,
# and openssl cms verifies the container over those bytes (pdfsig would hash the file once per
# field: a thousand times).
verify_cms() {
  local pdf="$1" size range a b c d
  qpdf --check "$pdf" >"$work/verify.log" 2>&1 || { cat "$work/verify.log" >&2; exit 1; }
  size=$(stat -c %s "$pdf")
  range="$(grep -a -o '/ByteRange\[0 [0-9]* [0-9]* *[0-9]*\]' "$pdf" | tail -n 1)"
  read -r a b c d <<<"$(tr -c '0-9' ' ' <<<"$range")"
  [ "$a" = 0 ] && [ $((c + d)) -eq "$size" ] || { echo "the /ByteRange $range does not cover $pdf" >&2; exit 1; }
  dd if="$pdf" bs=1 skip=$((b + 1)) count=$((c - b - 2)) status=none | xxd -r -p >"$work/sig.der"
  { head -c "$b" "$pdf"; tail -c +$((c + 1)) "$pdf"; } >"$work/signed.bin"
  openssl cms -verify -noverify -binary -inform DER -in "$work/sig.der" -content "$work/signed.bin" \
    -out /dev/null >>"$work/verify.log" 2>&1 || { cat "$work/verify.log" >&2; exit 1; }
  rm -f "$work/sig.der" "$work/signed.bin"
}

rows=()
for mb in $sizes; do
  in="$work/in-$mb.pdf"
  out="$work/out-$mb.pdf"
  make_pages_pdf "$in" "$mb" "$pages"
  qpdf --check "$in" >/dev/null || { echo "generated file $in is not a valid PDF" >&2; exit 1; }

  measure f cp "$in" "$work/copy.pdf"
  rm -f "$work/copy.pdf"

  # The process's time (the reader's handle opened, the call, the handle closed) and, beside it,
  # the call's own as the host measures it: the fastest of each over the runs.
  own=""
  for ((r = 0; r < runs; r++)); do
    rm -f "$out"
    t="$(TMPDIR="$work/tmp" "$host" "$in" "$out" "$pfx" demo "$seal" "$pages" "$positions")"
    if [ -z "$own" ] || awk -v a="$t" -v b="$own" 'BEGIN { exit !(a < b) }'; then own="$t"; fi
  done
  measure q env TMPDIR="$work/tmp" "$host" "$in" "$out" "$pfx" demo "$seal" "$pages" "$positions"
  # Not timed: the output is a sound PDF whose signature is valid and covers the whole file.
  verify_cms "$out"
  update=$(( $(stat -c %s "$out") - $(stat -c %s "$in") ))
  rm -f "$out" "$in"

  read -r ft fm <<<"$f"
  read -r qt qm <<<"$q"
  rows+=("$(awk -v mb="$mb" -v ft="$ft" -v fm="$fm" -v qt="$qt" -v qm="$qm" -v own="$own" -v up="$update" 'BEGIN {
    printf "| %6d MB | %7.2f s %8.1f MB | %7.2f s (call %6.2f s) %8.1f MB | %4.2fx | %8.1f MB |",
      mb, ft, fm / 1024, qt, own, qm / 1024, (ft > 0 ? qt / ft : 0), up / 1048576 }')")
done

echo
echo "VN_SignPDF_New_FindTXTSignature: $positions positions on $pages pages, centred, PFX file"
echo "| file      | cp                    | export                                | time  | update      |"
echo "|           | wall      peak RSS    | wall  (the call itself)   peak RSS    | /cp   |             |"
echo "|-----------|-----------------------|---------------------------------------|-------|-------------|"
printf '%s\n' "${rows[@]}"
