#!/usr/bin/env bash
# Benchmark (not a test): runs each deletion, the three newer comment exports and the single-page
# picture watermarks of both interfaces on generated PDFs (a page with a seal widget and a
# watermark) and prints, side by side, wall time and peak memory of the export and of cp of the
# same file, measured in the same run. The newer exports' handle is opened and the older one's
# work files are written outside the timed part (the newer exports' time is measured around the
# call itself). The goal: time within 1.5 times cp, peak memory flat in the file size.
#
#   scripts/bench-delete.sh            sizes 20 and 200 MB
#   QL_BENCH_SIZES="20 50" QL_BENCH_RUNS=3 scripts/bench-delete.sh
#
# QL_BENCH_RUNS: runs per measurement (the fastest time and the largest peak; default 3).
# QL_BENCH_BUILD_DIR: the build folder (default build-bench-delete). Generated files go to a
# temporary folder under TMPDIR that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="${QL_BENCH_SIZES:-20 200}"
runs="${QL_BENCH_RUNS:-3}"
build="${QL_BENCH_BUILD_DIR:-build-bench-delete}"

. scripts/bench-common.sh
bench_host "$build" delete_bench

work="$(mktemp -d "${TMPDIR:-/tmp}/ql-bench-delete.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/MY"
cat >"$work/settings.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<settings><CertStoreFolder>$work/MY</CertStoreFolder></settings>
XML
export QUILLORA_SETTINGS="$work/settings.xml"

row() {  # row SIZE NAME "cp-time cp-kb" "time kb"
  read -r ft fm <<<"$3"
  read -r qt qm <<<"$4"
  awk -v mb="$1" -v name="$2" -v ft="$ft" -v fm="$fm" -v qt="$qt" -v qm="$qm" 'BEGIN {
    printf "| %6d MB | %-35s | %7.3f s %8.1f MB | %7.3f s %8.1f MB | %4.2fx |\n",
      mb, name, ft, fm / 1024, qt, qm / 1024, (ft > 0 ? qt / ft : 0) }'
}

rows=()
for mb in $sizes; do
  plain="$work/plain-$mb.pdf"
  in="$work/in-$mb.pdf"
  out="$work/out-$mb.pdf"
  make_pdf "$plain" "$mb"
  "$host" annotate "$plain" "$in"
  rm -f "$plain"
  qpdf --check "$in" >/dev/null || { echo "generated file $in is not a valid PDF" >&2; exit 1; }

  measure f cp "$in" "$work/copy.pdf"
  rm -f "$work/copy.pdf"

  before_each=""
  for op in delseal delwatermark addcomment addcommentnormal addrewritecomment watermark watermarkfy; do
    run_timed q "$host" "$op" "$in" "$out"
    qpdf --check "$out" >/dev/null || { echo "$op wrote an unsound PDF" >&2; exit 1; }
    rm -f "$out"
    case "$op" in
      delseal) name=VN_SignPDF_New_DelSeal ;;
      delwatermark) name=VN_SignPDF_New_DelWaterMark ;;
      addcomment) name=VN_SignPDF_New_AddComment ;;
      addcommentnormal) name=VN_SignPDF_New_AddCommentNormal ;;
      watermark) name=VN_SignPDF_New_AddWaterMarkByPic ;;
      watermarkfy) name=VN_SignPDF_New_AddWaterMarkByPic_Fy ;;
      *) name=VN_SignPDF_New_AddRewriteComment ;;
    esac
    rows+=("$(row "$mb" "$name" "$f" "$q")")
  done

  # The older export: its work files again before each run (not timed; the call reads them).
  prev="$(TMPDIR="$work/tmp" "$host" prepare "$in")"
  before_each="TMPDIR=\"$work/tmp\" \"$host\" prepare \"$in\" >/dev/null"
  run_timed q env TMPDIR="$work/tmp" "$host" delseal-old "$in" "$prev"
  qpdf --check "$work/tmp/VN_PDF_SDK_TMP_DEL_SEAL_DES_PATH" >/dev/null || { echo "VN_SignPDF_DelSeal wrote an unsound PDF" >&2; exit 1; }
  rm -f "$work/tmp/VN_PDF_SDK_TMP_DEL_SEAL_DES_PATH"
  rows+=("$(row "$mb" "VN_SignPDF_DelSeal" "$f" "$q")")
  run_timed q env TMPDIR="$work/tmp" "$host" watermark-old "$in" "$out" "$prev"
  qpdf --check "$out" >/dev/null || { echo "VN_SignPDF_AddWaterMarkByPic2 wrote an unsound PDF" >&2; exit 1; }
  rm -f "$out"
  rows+=("$(row "$mb" "VN_SignPDF_AddWaterMarkByPic2" "$f" "$q")")
  rm -f "$in"
done

echo
echo "| file      | export                              | cp                    | export                | time  |"
echo "|           |                                     | wall      peak RSS    | wall      peak RSS    | /cp   |"
echo "|-----------|-------------------------------------|-----------------------|-----------------------|-------|"
printf '%s\n' "${rows[@]}"
