#!/usr/bin/env bash
# Builds everything (plain optimised build) and says what it built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVK_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
echo "Built:"
find build/release -maxdepth 4 -type f \( -name '*.a' -o -name '*.so' -o -perm -u+x \) \
  -not -path '*/CMakeFiles/*' | sort | sed 's/^/  /'
