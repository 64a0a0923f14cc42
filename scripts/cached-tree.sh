# shellcheck shell=bash
# Sourced, not run: makes a Debian root tree with mmdebstrap once and reuses it, from a cache
# outside the clone, so that every worktree and every fresh clone (CI) on this machine shares it.
#
#   source scripts/cached-tree.sh
#   cached_tree TARGET SUITE ARCHITECTURES PACKAGES [MMDEBSTRAP_OPTION...]
#
#   TARGET             made a symbolic link to the cached tree (e.g. build-wine32-root); a plain
#                      folder there from before the cache is removed first
#   SUITE              the Debian suite (bookworm, trixie): the tree gets SUITE and SUITE-updates,
#                      component main, from the Debian mirror apt's own sources name
#   ARCHITECTURES      comma-separated, the native one first (amd64,i386)
#   PACKAGES           space- or comma-separated, mmdebstrap's --include (may be empty)
#   MMDEBSTRAP_OPTION  passed on, e.g. --variant=apt or --customize-hook='chroot "$1" ...'
#   CACHED_TREE_KEY    (environment, optional) more text the tree depends on, such as the contents
#                      of a script a hook runs
#   CACHED_TREE_TIMEOUT (environment, optional) seconds mmdebstrap may take; 1800 unless set
#
# The tree is keyed by SUITE, ARCHITECTURES, PACKAGES, the options and CACHED_TREE_KEY: any change
# makes another tree, the same inputs reuse it. It is made in a scratch folder in the cache and
# renamed when complete, under an exclusive flock, so two runs that start at once make it once and
# neither ever sees half a tree. mmdebstrap runs in a private mount namespace, so no mount it (or a
# hook) makes outlives it, even on failure. A tree of the same TARGET name unused for 7 days is
# removed when another is made. Returns non-zero, saying why on stderr, when it cannot.
# The cache: ${XDG_CACHE_HOME:-$HOME/.cache}/vlm3307q-trees.

cached_tree() {
    if [ $# -lt 4 ]; then
        echo "usage: cached_tree TARGET SUITE ARCHITECTURES PACKAGES [MMDEBSTRAP_OPTION...]" >&2
        return 2
    fi
    local target=$1 suite=$2 architectures=$3 packages=$4
    shift 4
    command -v mmdebstrap >/dev/null || { echo "cached_tree: mmdebstrap is not installed" >&2; return 1; }

    local cache=${XDG_CACHE_HOME:-$HOME/.cache}/vlm3307q-trees
    mkdir -p "$cache" || return 1
    local name key
    name=$(basename "$target")
    key=$(printf '%s\n' "$suite" "$architectures" "$packages" "$@" "${CACHED_TREE_KEY:-}" |
        sha256sum | cut -c1-16)
    local tree=$cache/$name-$suite-$key

    if [ ! -f "$tree/.cached-tree" ]; then
        local lock_fd
        exec {lock_fd}>"$cache/$name.lock"
        # Another run may be making this very tree: wait for it rather than make it twice.
        if ! flock -w "$((${CACHED_TREE_TIMEOUT:-1800} + 300))" "$lock_fd"; then
            exec {lock_fd}>&-
            echo "cached_tree: waited too long for another run making a $name tree" >&2
            return 1
        fi
        if [ ! -f "$tree/.cached-tree" ]; then
            _cached_tree_make "$tree" "$suite" "$architectures" "$packages" "$@" || {
                exec {lock_fd}>&-
                return 1
            }
            # Trees of this name nobody has used for a week: other inputs, long replaced.
            find "$cache" -mindepth 1 -maxdepth 1 -type d -name "$name-*" ! -path "$tree" \
                ! -newermt '7 days ago' -print0 | while IFS= read -r -d '' old; do
                _cached_tree_removable "$old" && rm -rf --one-file-system "$old"
            done
        fi
        exec {lock_fd}>&-
    fi
    touch "$tree" # the week counts from the last use

    if [ -d "$target" ] && [ ! -L "$target" ]; then
        _cached_tree_removable "$target" || {
            echo "cached_tree: something is mounted inside $target; not removing it" >&2
            return 1
        }
        rm -rf --one-file-system "$target"
    fi
    ln -sfn "$tree" "$target"
}

# True when nothing is mounted at or inside the folder, so removing it removes only its own files.
_cached_tree_removable() {
    local path
    path=$(realpath "$1") || return 1
    ! awk -v p="$path" '$5 == p || index($5, p "/") == 1 { found = 1 } END { exit !found }' \
        /proc/self/mountinfo
}

# Makes the tree in a scratch folder and renames it; the caller holds the lock.
_cached_tree_make() {
    local tree=$1 suite=$2 architectures=$3 packages=$4
    shift 4
    # The Debian mirror apt already uses here (not its security archive, which has no SUITE).
    local mirror
    # shellcheck disable=SC2016 # apt-get fills in these fields itself
    mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(ORIGIN)' |
        awk '$3 == "Debian" && $2 !~ /-security$/ { print $1; exit }')
    if [ -z "$mirror" ]; then
        echo "cached_tree: no Debian mirror among apt's sources" >&2
        return 1
    fi
    # Half-made trees of runs that were killed; none is in the making while the lock is held.
    local scratch
    for scratch in "$tree".new.*; do
        [ -e "$scratch" ] && _cached_tree_removable "$scratch" && rm -rf --one-file-system "$scratch"
    done
    scratch=$tree.new.$$
    echo "== making a $suite root tree ($architectures) from $mirror: ${packages//,/ }" >&2
    local include=()
    [ -z "${packages//[ ,]/}" ] || include=(--include="${packages// /,}")
    local status=0
    timeout -k 30 "${CACHED_TREE_TIMEOUT:-1800}" unshare --mount --propagation private \
        mmdebstrap --quiet --architectures="$architectures" "${include[@]}" "$@" \
        "$suite" "$scratch" "deb $mirror $suite main" "deb $mirror $suite-updates main" || status=$?
    if [ $status -ne 0 ]; then
        rm -rf --one-file-system "$scratch"
        echo "cached_tree: mmdebstrap could not make the $suite tree (exit $status)" >&2
        return 1
    fi
    printf 'suite: %s\narchitectures: %s\npackages: %s\noptions: %s\n' \
        "$suite" "$architectures" "$packages" "$*" >"$scratch/.cached-tree"
    mv -T "$scratch" "$tree"
}
