#!/usr/bin/env bash
# Benchmark (not a test): the digest road's store fallback over a generated prepared file (key
# source 2016, signature mode 0, a USB-key driver without a signing entry: the cipher library
# hashes the file, then the "MY" store signs a detached PKCS#7 over the whole file, streamed).
# Prints wall time and peak memory beside the floor, sha1sum of the same bytes, measured in the
# same run. The goal: time within 1.5 times the floor, peak memory under 64 MB. The container is
# then checked with openssl cms -verify over the file (outside the timed part).
#
#   scripts/bench-digest.sh            a 200 MB file
#   QL_BENCH_SIZES="50 200" QL_BENCH_RUNS=3 scripts/bench-digest.sh
#
# QL_BENCH_RUNS: runs per measurement (the fastest time and the largest peak; default 3).
# QL_BENCH_BUILD_DIR: the build folder (default build-bench-digest). Generated files go to a
# temporary folder under TMPDIR that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="${QL_BENCH_SIZES:-200}"
runs="${QL_BENCH_RUNS:-3}"
build="${QL_BENCH_BUILD_DIR:-build-bench-digest}"

. scripts/bench-common.sh
bench_host "$build" digest_bench
out="$(cd "$build/out" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/ql-bench-digest.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/MY" "$work/siblings"

# The store's signer; no driver is found (its folders are empty), so the store signs.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/MY/signer.key" -out "$work/MY/signer.pem" \
  -subj "/CN=Bench Store Signer" -days 30 2>/dev/null
cat >"$work/settings.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<QuilloraSettings>
  <CertStoreFolder>$work/MY</CertStoreFolder>
  <SiblingFolder>$work/siblings</SiblingFolder>
  <SystemFolder>$work/siblings</SystemFolder>
</QuilloraSettings>
XML

rows=()
for mb in $sizes; do
  in="$work/prepared-$mb.pdf"
  make_pdf "$in" "$mb"
  measure f sha1sum "$in"
  measure s env QUILLORA_SETTINGS="$work/settings.xml" TMPDIR="$work/tmp" "$host" "$in" "$work/content.txt" \
    "$work/MY/signer.pem" "$out"
  # The container, from the content file's hexadecimal, verified over the whole prepared file.
  head -c 12289 "$work/content.txt" | tail -c +2 >"$work/hex.txt"
  len=$(( (16#$(head -c 8 "$work/hex.txt" | tail -c 4) + 4) * 2 ))
  head -c "$len" "$work/hex.txt" | perl -ne 'print pack "H*", $_' >"$work/signed.der"
  openssl cms -verify -binary -noverify -inform DER -in "$work/signed.der" -content "$in" -out /dev/null 2>"$work/cms.log" ||
    { echo "the container does not verify over the prepared file:" >&2; cat "$work/cms.log" >&2; exit 1; }
  read -r ft fm <<<"$f"
  read -r st sm <<<"$s"
  rows+=("$(awk -v mb="$mb" -v ft="$ft" -v fm="$fm" -v st="$st" -v sm="$sm" 'BEGIN {
    printf "| %6d MB | %6.2f s %7.1f MB | %6.2f s %7.1f MB %4.2fx |",
      mb, ft, fm / 1024, st, sm / 1024, (ft > 0 ? st / ft : 0) }')")
  rm -f "$in"
done

echo
echo "| file      | floor (sha1sum)     | store fallback, mode 0    |"
echo "|           | wall     peak RSS   | wall     peak RSS  /floor |"
echo "|-----------|---------------------|---------------------------|"
printf '%s\n' "${rows[@]}"
