#!/usr/bin/env bash
# Builds the Debian package tessarel_<version>_<arch>.deb into dist/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build-pkg -DCMAKE_BUILD_TYPE=Release -DTESSAREL_BUILD_BENCH=OFF
(cd build-pkg && cpack -G DEB >/dev/null)
mkdir -p dist
mv build-pkg/tessarel_*.deb dist/
ls dist/tessarel_*.deb
