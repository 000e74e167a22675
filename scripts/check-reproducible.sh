#!/usr/bin/env bash
# Builds the release package twice from this source, each time in a fresh
# build folder of its own (build/reproducible/first and .../second, so the
# folders' paths differ too), and compares the two zips and every file in
# them byte for byte. Prints each zip's SHA-256, which an admin can compare
# with that of a package from the same source. Exits 1 when they differ.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh

root=build/reproducible
rm -rf "${root}"
zips=()
for build in first second; do
  cmake --preset windows -B "${root}/${build}" >/dev/null
  cmake --build "${root}/${build}" --target package >/dev/null
  zips+=("$(echo "${root}/${build}"/Lendwatch-*.zip)")
done

sha256sum "${zips[@]}"
if cmp -s "${zips[@]}"; then
  echo "check-reproducible.sh: both builds gave the same package"
  exit 0
fi
echo "check-reproducible.sh: the two builds' packages differ:" >&2
for build in first second; do
  mkdir -p "${root}/${build}/unpacked"
  python3 -m zipfile -e "${root}/${build}"/Lendwatch-*.zip "${root}/${build}/unpacked"
done
diff -r "${root}/first/unpacked" "${root}/second/unpacked" >&2 || true
exit 1
