#!/usr/bin/env bash
# Builds and runs the benchmarks, one after another; each prints its
# figures last. BUILD_DIR overrides the build folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${BUILD_DIR:-$root/build}"

benchmarks=(
  restructure_bench
)

"$root/scripts/build.sh" --target "${benchmarks[@]}"
for bench in "${benchmarks[@]}"; do
  echo "== $bench"
  "$build/bench/$bench"
done
