#!/usr/bin/env bash
# The main job: installs what the build needs, builds the library and the demo host, and signs a
# sample PDF on built-in defaults (a test certificate, a seal and a sample PDF made on first run).
# With arguments, signs the given file instead: scripts/demo.sh IN.pdf OUT.pdf CERT.pfx PASSWORD SEAL.gif [PAGE]
# (PASSWORD "-": the PFX password is read from standard input, which the build steps leave alone).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build </dev/null
build="${QL_BUILD_DIR:-build-demo}"
cmake -S . -B "$build" -G Ninja -DQL_BUILD_TESTS=OFF >/dev/null </dev/null
cmake --build "$build" --target quillora-sign-demo </dev/null
exec "$build/out/quillora-sign-demo" "$@"
