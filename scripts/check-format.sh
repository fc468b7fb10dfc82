#!/usr/bin/env bash
# Checks that the project's own C++ sources follow .clang-format (clang-format --dry-run -Werror);
# the sample directory and generated files are not ours to format. Lists the files that do not.
# Fix them with: clang-format -i <file>...
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:examples/*')
else
    mapfile -t files < <(find . -path ./examples -prune -o -path './build*' -prune -o \
        -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi

bad=()
for file in "${files[@]}"; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done
if [ ${#bad[@]} -ne 0 ]; then
    echo "Not formatted by .clang-format ($(clang-format --version)):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "Formatting: ${#files[@]} files follow .clang-format"
