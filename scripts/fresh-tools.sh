#!/usr/bin/env bash
# Runs a command with only the tools a fresh Debian 12 machine has once the scripts'
# installs are done: in a mount namespace of its own, /usr/bin and /usr/sbin show just the
# commands of a minimal base system (the packages of priority required, and apt) and of
# the packages the scripts install, with everything they depend on. A step that calls a
# tool nobody installed then fails here as it would there, and not only there. Found by
# PATH or by absolute path alike (CMake looks in /usr/bin whatever PATH says). As root.
set -euo pipefail
export LC_ALL=C
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [[ ${1-} == --inside ]]; then
    view=$2
    shift 2
    for folder in bin sbin; do
        # Each command is the file itself, bound in place, so that it sees the folders
        # around it as installed (cpack finds its modules from where it runs).
        while read -r name; do
            if [[ -L "/usr/$folder/$name" ]]; then
                cp -P "/usr/$folder/$name" "$view/$folder/$name"
            else
                touch "$view/$folder/$name"
                mount --bind "/usr/$folder/$name" "$view/$folder/$name"
            fi
        done <"$view/$folder.list"
        mount --rbind "$view/$folder" "/usr/$folder"
    done
    exec "$@"
fi

if ! unshare --mount true 2>/dev/null; then
    echo "fresh-tools: no mount namespace can be made here; running with this machine's own tools" >&2
    exec "$@"
fi

source "$scripts/packages.sh"
base=$(dpkg-query -W -f='${Package} ${Priority} ${Essential}\n' | awk '$2 == "required" || $3 == "yes" { print $1 }')
# shellcheck disable=SC2086
packages=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
               --no-breaks --no-replaces --no-enhances \
               $base apt "${build_packages[@]}" "${print_packages[@]}" "${package_packages[@]}" \
           | grep -v '^[ <]' | sort -u)

view=$(mktemp -d)
trap 'rm -rf "$view"' EXIT
mkdir "$view"/{bin,sbin}
# shellcheck disable=SC2086
dpkg -L $packages 2>/dev/null | grep -E '^(/usr)?/s?bin/.' | xargs -r realpath -e -q | sort -u >"$view/owned" || true
# A command counts where its file, through links as alternatives make them, is one of theirs.
for folder in bin sbin; do
    for command in "/usr/$folder"/*; do
        printf '%s\t%s\n' "$(realpath -e -q "$command" || echo -)" "$(basename "$command")"
    done | sort -t $'\t' -k1,1 | join -t $'\t' -o 1.2 - "$view/owned" >"$view/$folder.list"
done
unshare --mount --propagation private bash "$scripts/fresh-tools.sh" --inside "$view" "$@"
