#!/usr/bin/env bash
# shellcheck disable=SC2016 # the backticks in the rows are Markdown, not expansions
# scripts/check-docs.sh against a table of small documents: each row is a README.md text run in a
# scratch repository, the outcome expected (pass or fail) and, for a failure, the words the
# failure must print (the broken link or path). Ends with "N passed, N failed".
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-docs.sh
# shellcheck source=../../scripts/common.sh
source "$(dirname "$0")/../../scripts/common.sh"

scratch=$(mktemp -d)
on_exit rm -rf "$scratch"

# A repository holding app/Thing.h, app/Thing.cpp, scripts/run.sh and docs/guide.md (tracked),
# and an untracked build/ folder; README.md is the row's text, and the row may add files.
make_repository() { # folder
    mkdir -p "$1/app" "$1/scripts" "$1/docs/pending" "$1/build"
    touch "$1/app/Thing.h" "$1/app/Thing.cpp" "$1/scripts/run.sh" "$1/build/out.txt"
    printf '# Guide\n\nWhat it covers.\n\n## The Windows program: `scripts/run.sh`\n\nText.\n' \
        >"$1/docs/guide.md"
    if command -v git >/dev/null; then # without git the script reads the folders instead
        git -C "$1" init -q
        git -C "$1" add app scripts docs
    fi
}

row() { # name, pass|fail, words a failure prints (or ""), README.md text
    local name=$1 expected=$2 words=$3 text=$4 folder output status
    folder=$(mktemp -d "$scratch/row.XXXX")
    make_repository "$folder"
    printf '%s\n\n[Guide](docs/guide.md)\n' "$text" >"$folder/README.md"
    [ -z "${extra:-}" ] || (cd "$folder" && eval "$extra")
    set +e
    output=$(timeout 60 bash "$check" "$folder" 2>&1)
    status=$?
    set -e
    local ok=1
    if [ "$expected" = pass ]; then
        [ $status -eq 0 ] || ok=0
    else
        [ $status -ne 0 ] && grep -qF -- "$words" <<<"$output" || ok=0
    fi
    if [ $ok -eq 1 ]; then
        result 0 "$name"
    else
        result 1 "$name (expected $expected${words:+ naming \"$words\"}, exit $status):"
        sed 's/^/  /' <<<"$output"
    fi
}

extra=
row "a link and a path that exist" pass "" 'See [run](scripts/run.sh) and `app/Thing.h`.'
row "an image that exists" pass "" '![shot](docs/guide.md)'
row "a link to a missing file" fail "docs/gone.md" 'See [gone](docs/gone.md).'
row "an image that is missing" fail "docs/shot.png" '![shot](docs/shot.png)'
row "a reference definition to a missing file" fail "docs/old.md" '[old]: docs/old.md'
row "a link to a heading that exists, punctuation and code in it" pass "" \
    'See [it](docs/guide.md#the-windows-program-scriptsrunsh).'
row "a link to a heading that does not exist" fail "docs/guide.md#setup" 'See [it](docs/guide.md#setup).'
row "a link to a heading of its own document" pass "" '## Local part

See [above](#local-part).'
row "a URL is not followed" pass "" 'See [site](https://example.org/missing).'
row "a code path under a tracked folder that is missing" fail "scripts/renamed.sh" \
    'Run `scripts/renamed.sh --all` first.'
row "a path in a fenced code block that is missing" fail "app/Gone.cpp" '```
cat app/Gone.cpp
```'
row "a path in an indented code block that is missing" fail "scripts/old.sh" 'Run:

    VAR=1 scripts/old.sh'
row "a path after = in a command" fail "app/none.cfg" '`X=app/none.cfg scripts/run.sh`'
row "a stem of files that exist" pass "" 'The texts are in `app/Thing`.'
row "a build folder exists only after a build" pass "" 'It builds in `build/` and `build-run/x` and `dist/y.zip`.'
row "a user's paths" pass "" '```bat
set X=C:\app\scripts\run.sh
copy %CD%\app\x.dll C:\Windows
```
`~/.local/state/app/x`'
row "a placeholder is not checked" pass "" '`app/*.cpp` and `scripts/<name>.sh` and `app/...`'
row "a path with a full stop after it" pass "" 'It is `scripts/run.sh`.'
row "a path in prose outside code is not a path" pass "" 'Over the app/window layer.'
row "a link into docs/pending/" fail "docs/pending/issue-1.md" \
    'See [note](docs/pending/issue-1.md).'
extra='printf "[broken](nowhere.md)\n" >docs/pending/issue-2.md'
row "docs/pending/ is never read" pass "" 'Text.'
extra='printf "# Other\n" >docs/other.md'
row "a document README.md does not link" fail "does not link docs/other.md" 'Text.'
extra='printf "# Other\n\n[broken](missing.png)\n" >docs/other.md'
row "a document's own broken link, read relative to it" fail "missing.png" '[other](docs/other.md)'
extra='printf "# Other\n\n[back](../README.md) and [guide](guide.md)\n" >docs/other.md'
row "a document's links relative to it" pass "" '[other](docs/other.md)'
extra=

finish check-docs
