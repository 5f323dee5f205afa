#!/bin/sh
# The page's tests: the bridged digits against the native standard library, then the
# page in headless Chromium against the native waterlevel-calc.
# Usage: web/tests/run.sh BUILD_DIR WEB_DIR   (the native build, the page's build)
set -eu
build=$(realpath "$1")
web_build=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)

g++ -std=c++20 -O2 -Wall -Wextra -Werror -o "$web_build/exact-scientific-test" "$root/web/tests/exact_scientific_test.cpp"
"$web_build/exact-scientific-test"

g++ -std=c++20 -Wall -Wextra -Werror -I "$root/tests/support" -o "$web_build/click-table-json" \
    "$root/web/tests/click_table_json.cpp"
"$web_build/click-table-json" > "$web_build/click-table.jsonl"

cd "$root/web"
mkdir -p "$web_build/shots"
WATERLEVEL_CALC="$build/src/cli/waterlevel-calc" \
WATERLEVEL_PAGE="$root/dist/web/waterlevel.html" \
WATERLEVEL_LAYOUT="$root/src/gui/unit1/tform1.ui" \
WATERLEVEL_CLICK_TABLE="$web_build/click-table.jsonl" \
WATERLEVEL_WEB_SHOTS="$web_build/shots" \
    node --test tests/page.test.mjs
