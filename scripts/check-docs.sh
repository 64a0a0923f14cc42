#!/usr/bin/env bash
# Checks that every link and every repository path named in README.md and docs/*.md exists, so
# that a renamed or removed file fails the test run instead of misleading a reader.
#
# The rule:
# 1. Markdown links and images, [text](target) and ![text](target), and reference definitions,
#    [name]: target. Targets with a scheme (https:, mailto:) are left alone. Every other target
#    must exist, read relative to the document. A #fragment must be the anchor of a heading in
#    the Markdown file it points to (GitHub's anchors: lower case, punctuation dropped, spaces
#    made hyphens, -1, -2... after repeats).
# 2. Repository paths written as code: inside `backticks`, or in a fenced or indented code block.
#    A word there counts as a repository path only when it begins with a top-level folder that
#    git tracks, then "/" (app/, scripts/, tests/...). So build folders (build/, build-win64/,
#    dist/), which exist only after a build, and a user's paths (C:\..., ~/.local/...,
#    %LOCALAPPDATA%\...) are never checked. Words are split at spaces and at = , ; ( ) [ ] { }
#    ' " | < >, and a trailing . or : is dropped. A word with a placeholder in it (*, ..., $, %)
#    is skipped. The path must be a file or a folder, read from the repository's top, or the
#    shared stem of files (app/LibraryFailureText for its .h and .cpp).
# 3. Every docs/*.md is linked from README.md, so no document is out of a reader's reach.
# docs/pending/ is never read: it holds notes that are folded into the documents later.
#
# Usage: scripts/check-docs.sh [ROOT]   (ROOT: the repository's top; this script's by default)
set -euo pipefail
export LC_ALL=C.UTF-8

root=${1:-"$(dirname "$0")/.."}
cd "$root"

# The top-level folders that count as the start of a repository path.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
    [ "$(git rev-parse --show-toplevel)" = "$(pwd -P)" ]; then
    mapfile -t top_folders < <(git ls-files | grep / | cut -d/ -f1 | sort -u)
else # an unpacked tree without git: its folders but the build outputs
    mapfile -t top_folders < <(find . -mindepth 1 -maxdepth 1 -type d ! -name 'build*' ! -name dist \
        ! -name .git -printf '%f\n' | sort)
fi

documents=()
[ -f README.md ] && documents+=(README.md)
for document in docs/*.md; do
    [ -f "$document" ] && documents+=("$document")
done

failures=0
fail() { # document:line, what is wrong
    echo "check-docs: $1: $2" >&2
    failures=$((failures + 1))
}

# Prints one line per link and per code word: LINE<TAB>link|code<TAB>TEXT.
extract() {
    awk '
    function emit(kind, text) { printf "%d\t%s\t%s\n", NR, kind, text }
    function code_words(text,    n, i, words) {
        gsub(/[=,;()\[\]{}\047"|<>]/, " ", text)
        n = split(text, words, /[ \t]+/)
        for (i = 1; i <= n; i++) if (words[i] != "") emit("code", words[i])
    }
    BEGIN { fence = ""; previous_blank = 1; in_indented = 0 }
    {
        line = $0
        if (fence != "") {
            if (line ~ "^[ ]*" fence) fence = ""
            else code_words(line)
            next
        }
        if (match(line, /^[ ]*(```|~~~)/)) {
            fence = substr(line, RSTART + RLENGTH - 3, 3)
            next
        }
        if (line ~ /^(    |\t)/ && (previous_blank || in_indented) && line !~ /^[ \t]*([-*+]|[0-9]+\.)[ \t]/) {
            in_indented = 1
            code_words(line)
            next
        }
        in_indented = 0
        previous_blank = (line ~ /^[ \t]*$/)
        # Code spans: their words, and then out of the way of the links.
        while (match(line, /`[^`]+`/)) {
            code_words(substr(line, RSTART + 1, RLENGTH - 2))
            line = substr(line, 1, RSTART - 1) " " substr(line, RSTART + RLENGTH)
        }
        if (match(line, /^[ ]*\[[^\]]+\]:[ \t]*[^ \t]+/)) {
            definition = substr(line, RSTART, RLENGTH)
            sub(/^[ ]*\[[^\]]+\]:[ \t]*/, "", definition)
            emit("link", definition)
        }
        while (match(line, /\]\([^) \t]+( "[^"]*")?\)/)) {
            target = substr(line, RSTART + 2, RLENGTH - 3)
            sub(/ ".*$/, "", target)
            emit("link", target)
            line = substr(line, RSTART + RLENGTH)
        }
    }' "$1"
}

# The anchors of a Markdown file's headings, one a line, as GitHub makes them.
anchors() {
    awk '/^[ ]*(```|~~~)/ { fenced = !fenced; next } !fenced && /^##?#?#?#?#? / { print }' "$1" |
        while IFS= read -r heading; do
            heading=${heading#"${heading%%[!#]*}"}
            heading=${heading# }
            heading=${heading,,}
            sed 's/[^[:alnum:] _-]//g; s/ /-/g' <<<"$heading"
        done | awk '{ n = seen[$0]++; print (n ? $0 "-" n : $0) }'
}

is_top_folder_path() {
    local word=$1 folder
    for folder in "${top_folders[@]}"; do
        [[ $word == "$folder"/* ]] && return 0
    done
    return 1
}

check_link() { # document, line, target
    local document=$1 line=$2 target=$3 path fragment
    case $target in
    [a-zA-Z]*:*) return ;; # a URL
    esac
    path=${target%%#*}
    fragment=
    [[ $target == *#* ]] && fragment=${target#*#}
    if [ -z "$path" ]; then
        path=$document
    else
        path=$(dirname "$document")/$path
    fi
    if [ ! -e "$path" ]; then
        fail "$document:$line" "link to a missing file: $target"
        return
    fi
    case $path in
    */docs/pending/* | docs/pending/*) fail "$document:$line" "link into docs/pending/: $target" ;;
    esac
    if [ -n "$fragment" ] && [[ $path == *.md ]] && ! anchors "$path" | grep -qxF -- "$fragment"; then
        fail "$document:$line" "link to a heading that $path does not have: $target"
    fi
}

check_code_word() { # document, line, word
    local document=$1 line=$2 word=$3 match
    word=${word%[.:]}
    is_top_folder_path "$word" || return 0
    case $word in
    *'*'* | *...* | *…* | *'$'* | *%*) return ;;
    esac
    [ -e "$word" ] && return
    for match in "$word".*; do
        [ -e "$match" ] && return
    done
    fail "$document:$line" "names a path that does not exist: $word"
}

for document in "${documents[@]}"; do
    while IFS=$'\t' read -r line kind text; do
        if [ "$kind" = link ]; then
            check_link "$document" "$line" "$text"
        else
            check_code_word "$document" "$line" "$text"
        fi
    done < <(extract "$document")
done

if [ -f README.md ]; then
    linked=$(extract README.md | awk -F'\t' '$2 == "link" { sub(/#.*/, "", $3); print $3 }')
    for document in docs/*.md; do
        [ -f "$document" ] || continue
        grep -qxF -- "$document" <<<"$linked" || fail README.md "does not link $document"
    done
fi

if [ "$failures" -gt 0 ]; then
    echo "check-docs: $failures broken link(s) or path(s) in README.md and docs/*.md" >&2
    exit 1
fi
echo "check-docs: every link and repository path in ${#documents[@]} documents exists"
