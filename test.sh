#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#
#   ./test.sh             into build/
#   ./test.sh --sanitize  with AddressSanitizer and UndefinedBehaviorSanitizer
#                         into build-sanitize/; the programs the tests start
#                         are the sanitized ones, and any finding fails its test
#
# BUILD_DIR overrides the build folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

case "${1:-}" in
  "") sanitize=0 ;;
  --sanitize) sanitize=1 ;;
  -h|--help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "test.sh: unknown option: $1 (--sanitize or --help)" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh"
if [ "$sanitize" = 1 ]; then
  export BUILD_DIR="${BUILD_DIR:-$root/build-sanitize}"
  # Options for every sanitized process, the test programs and the programs
  # they start alike (also while the build lists the tests).
  export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
  # gRPC and its kin stay shared libraries here: the leak suppressions name
  # them, as their own code is built without frame pointers.
  "$root/scripts/build.sh" -DZELVAN_SANITIZE=ON -DZELVAN_BUILD_BENCH=OFF -DZELVAN_STATIC_RPC=OFF
else
  "$root/scripts/build.sh"
fi
cd "${BUILD_DIR:-$root/build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 600
