#!/usr/bin/env bash
# Fails when a tracked C++ source does not match .clang-format; changes nothing.
# Usage: scripts/check-format.sh [file...]   (default: every tracked source)
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
[ "${#files[@]}" -eq 0 ] && exit 0

if clang-format --dry-run -Werror -- "${files[@]}"; then
  echo "check-format: ${#files[@]} files match .clang-format"
else
  echo "check-format: the files above do not match .clang-format (make format fixes them)" >&2
  exit 1
fi
