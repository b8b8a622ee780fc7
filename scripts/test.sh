#!/bin/sh
# Installs what is missing, builds everything and runs every test twice: once in build/ with
# g++, once in build-asan/ with clang under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

JOBS=$(nproc)

echo "== build (g++)"
cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DNOX_WERROR=ON >/dev/null
cmake --build build -j "$JOBS"
echo "== tests (g++)"
(cd build && ctest --output-on-failure -j "$JOBS")

echo "== build (clang, AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_BUILD_TYPE=Debug -DNOX_SANITIZE=ON -DNOX_WERROR=ON >/dev/null
cmake --build build-asan -j "$JOBS"
echo "== tests (sanitizers)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
(cd build-asan && ctest --output-on-failure -j "$JOBS")
