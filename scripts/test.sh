#!/usr/bin/env bash
# Sets up, builds and runs every test: the core and Qt tests, then both again
# under AddressSanitizer and UndefinedBehaviorSanitizer (a use-after-free in
# the Qt binding fails here).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTESSAREL_SANITIZE=ON -DTESSAREL_BUILD_BENCH=OFF
(cd build-asan && ctest --output-on-failure -j"$(nproc)")
# The scan engine's threads, and those of the converter that runs its
# configuration (a report ends the simulator and fails its test), under ThreadSanitizer.
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAREL_TSAN=ON \
  -DTESSAREL_BUILD_UI=OFF -DTESSAREL_BUILD_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1" build-tsan/core_tests \
  --gtest_filter='ScanEngine*:WirelessEngine*:ScanCli*:WirelessCli*:ConverterSim*:ScanWindow*:TwinBroker*'
