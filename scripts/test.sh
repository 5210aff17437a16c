#!/usr/bin/env bash
# Sets up, builds and runs every test: the core and Qt tests, then the core
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTESSAREL_SANITIZE=ON \
  -DTESSAREL_BUILD_UI=OFF -DTESSAREL_BUILD_BENCH=OFF
(cd build-asan && ctest --output-on-failure -j"$(nproc)")
