#!/usr/bin/env bash
# No two headers of the tree share a file name: an #include "Name.h" then means one file, whichever
# include paths a target sees. Names each name used twice with its paths. Exits 77 (skipped) when
# git is not installed or the tree is not a git checkout.
set -euo pipefail
source_dir="$1"
command -v git >/dev/null || { echo "git is not installed"; exit 77; }
cd "$source_dir"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout"; exit 77; }

# Tracked and new headers alike, less those deleted but not yet committed.
declare -A first
status=0
while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    name="${file##*/}"
    if [ -n "${first[$name]:-}" ]; then
        echo "$name is the name of both ${first[$name]} and $file: rename one (and its includes)"
        status=1
    else
        first[$name]="$file"
    fi
done < <(git ls-files -z --cached --others --exclude-standard -- '*.h')
exit "$status"
