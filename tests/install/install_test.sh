#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and uses it as a host program would: a C host
# built with pkg-config and one built with find_package sign the demo PDF; the installed libraries
# carry their SONAME and find each other through $ORIGIN; the Debian package holds the same files.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR LIBDIR MATERIAL_TOOL C_COMPILER SANITIZE(ON|OFF)
set -euo pipefail
build=$1 source=$2 libdir=$3 material_tool=$4 cc=$5 sanitize=$6

work=$(mktemp -d "${TMPDIR:-/tmp}/quillora-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }
# Runs a command quietly; its output is shown only when it fails.
quiet() { "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log" >&2; fail "$*"; }; }

# Host programs link an instrumented library in the sanitizer build, so they are built the same way.
host_flags=()
[ "$sanitize" = ON ] && host_flags=(-fsanitize=address,undefined -fno-omit-frame-pointer)

# 1. The installed tree: exactly these files, nothing from the tests.
quiet cmake --install "$build" --prefix "$prefix"
expected="include/quillora/Quillora.h
include/quillora/VN_SigReadPDF.h
$libdir/cmake/Quillora/QuilloraConfig.cmake
$libdir/cmake/Quillora/QuilloraConfigVersion.cmake
$libdir/libHandWriteDll.so
$libdir/libQuillora.so
$libdir/libQuillora.so.0
$libdir/libQuillora.so.0.1.0
$libdir/libQuilloraQrDialog.so
$libdir/libVNLog.so
$libdir/libVN_SigReadPDF.so
$libdir/pkgconfig/quillora.pc
share/quillora/Quillora.settings.xml"
installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "installed files differ:
$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$installed"))"
lib=$prefix/$libdir
[ "$(readlink "$lib/libQuillora.so")" = libQuillora.so.0 ] || fail "libQuillora.so does not link to libQuillora.so.0"
[ "$(readlink "$lib/libQuillora.so.0")" = libQuillora.so.0.1.0 ] || fail "libQuillora.so.0 does not link to libQuillora.so.0.1.0"

# 2. SONAME, and no run path but $ORIGIN (never the build or source tree).
check_dynamic() {  # check_dynamic FILE SONAME
    local dyn
    dyn=$(readelf -d "$1")
    grep -q "Library soname: \[$2\]" <<<"$dyn" || fail "$1: SONAME is not $2: $(grep SONAME <<<"$dyn")"
    local paths
    paths=$(grep -E '\((RPATH|RUNPATH)\)' <<<"$dyn" | sed 's/.*\[\(.*\)\]/\1/' || true)
    for p in ${paths//:/ }; do
        [ "$p" = '$ORIGIN' ] || fail "$1: run path $p"
    done
    if grep -qF -e "$build" -e "$source" <<<"$dyn"; then fail "$1 names the build or source tree"; fi
}
check_installed_libraries() {  # check_installed_libraries LIBRARY_FOLDER
    check_dynamic "$1/libQuillora.so.0.1.0" libQuillora.so.0
    for sibling in VN_SigReadPDF HandWriteDll VNLog QuilloraQrDialog; do check_dynamic "$1/lib$sibling.so" "lib$sibling.so"; done
}
check_installed_libraries "$lib"

# 3. The demo's material, made now.
mkdir -p "$work/material" "$work/tmp"
quiet "$material_tool" "$work/material"
m=$work/material

# 4. A C host built with pkg-config; it runs with the installed sample settings, the log sink on and
#    the system's library search off, so the log proves the sink is found beside the library.
export PKG_CONFIG_PATH=$lib/pkgconfig
flags=$(pkg-config --cflags --libs quillora) || fail "pkg-config does not know quillora"
[ "$(pkg-config --modversion quillora)" = 0.1.0 ] || fail "quillora.pc version is $(pkg-config --modversion quillora)"
pc_libdir=$(pkg-config --variable=libdir quillora)
# shellcheck disable=SC2086
quiet "$cc" -Wall -Wextra -Werror "${host_flags[@]}" -o "$work/host-pkgconfig" "$source/tests/install/host.c" \
    $flags "-Wl,-rpath,$pc_libdir"
sed -e "s|<LogFile></LogFile>|<LogFile>$work/quillora.log</LogFile>|" \
    -e "s|<SystemLibrarySearch>1</SystemLibrarySearch>|<SystemLibrarySearch>0</SystemLibrarySearch>|" \
    "$prefix/share/quillora/Quillora.settings.xml" >"$work/settings.xml"
grep -q "<LogFile>$work/quillora.log</LogFile>" "$work/settings.xml" || fail "the sample settings have no LogFile"
quiet env TMPDIR="$work/tmp" QUILLORA_SETTINGS="$work/settings.xml" "$work/host-pkgconfig" \
    "$m/sample.pdf" "$work/signed-pkgconfig.pdf" "$m/demo.pfx" demo "$m/seal.gif"
[ -s "$work/quillora.log" ] || fail "the log sink beside the library wrote no log"

# 5. A C host built with find_package(Quillora); it runs on defaults (no settings file).
quiet cmake -S "$source/tests/install/host" -B "$work/host-build" -G Ninja -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="${host_flags[*]}"
quiet cmake --build "$work/host-build"
quiet env -u QUILLORA_SETTINGS TMPDIR="$work/tmp" "$work/host-build/quillora-install-host" \
    "$m/sample.pdf" "$work/signed-cmake.pdf" "$m/demo.pfx" demo "$m/seal.gif"

# 6. Both outputs are sound PDFs whose signature is valid and covers the whole document.
for pdf in "$work/signed-pkgconfig.pdf" "$work/signed-cmake.pdf"; do
    quiet qpdf --check "$pdf"
    verdict=$(pdfsig "$pdf" 2>&1 || true)
    grep -q "Signature Validation: Signature is Valid." <<<"$verdict" || fail "pdfsig on $pdf: $verdict"
    grep -q "Total document signed" <<<"$verdict" || fail "pdfsig: $pdf is not signed whole: $verdict"
    verdict=$(mutool sign -v "$pdf" 2>&1 || true)
    grep -q "The document is unchanged since signing" <<<"$verdict" || fail "mutool sign -v on $pdf: $verdict"
done
[ -z "$(ls -A "$work/tmp")" ] || fail "temporary files left: $(ls -A "$work/tmp")"

# 7. The Debian package holds the same files under /usr, with the same SONAME and run paths.
quiet cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package"
deb=$(ls "$work"/package/*.deb)
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | LC_ALL=C sort)
[ "$packaged" = "$installed" ] || fail "the package's files differ from the installed tree:
$(diff <(echo "$installed") <(echo "$packaged"))"
dpkg-deb -f "$deb" Package Version | grep -q "Version: 0.1.0" || fail "package version: $(dpkg-deb -f "$deb" Version)"
dpkg-deb -x "$deb" "$work/unpacked"
check_installed_libraries "$work/unpacked/usr/$libdir"
echo "installed tree, hosts and package: ok"
