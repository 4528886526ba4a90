#!/usr/bin/env bash
# Every C and C++ file of the tree is as clang-format (with the root's .clang-format) writes it;
# clang-format names each place that differs. Exits 77 (skipped) when clang-format or git is not
# installed or the tree is not a git checkout.
set -euo pipefail
source_dir="$1"
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 77; }
command -v git >/dev/null || { echo "git is not installed"; exit 77; }
cd "$source_dir"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout"; exit 77; }

# Tracked and new files alike, less those deleted but not yet committed.
files=()
while IFS= read -r -d '' file; do
    [ -f "$file" ] && files+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h')
printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P 4 clang-format --dry-run -Werror ||
    { echo "run clang-format -i on the files named above"; exit 1; }
