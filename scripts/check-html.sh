#!/usr/bin/env bash
# Fails unless each HTML page given opens alone: every picture, style and script inside the page
# (data: addresses), nothing it would fetch from beside it or from the network.
set -euo pipefail
status=0
for page in "$@"; do
    outside=$(grep -oE '(src|href)="[^"#][^"]*"' "$page" | grep -vE '^(src|href)="data:' |
        grep -vE '^href="https?://' || true)
    if [ -n "$outside" ]; then
        echo "check-html: $page needs files beside it: $outside" >&2
        status=1
    fi
    if grep -qE '<link[^>]*rel="stylesheet"' "$page"; then
        echo "check-html: $page links a style sheet" >&2
        status=1
    fi
done
exit $status
