#!/usr/bin/env bash
# install_test.sh BUILD_DIR: installs into a scratch prefix and plays the installed globz
# headless from an empty folder; it must find its data and give the build's trace.
set -euo pipefail
build="$(cd "$1" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null

module="$(cd "$prefix" && ls lib/*/globz/globz-sdl.so lib/globz/globz-sdl.so 2>/dev/null || true)"
[ -n "$module" ] || { echo "not installed: the SDL module under lib/"; exit 1; }
for f in bin/globz bin/globz-pak share/globz/skull.pak share/globz/zupip.pak \
    share/globz/flat1.pak share/globz/flat2.pak share/applications/globz.desktop \
    share/icons/hicolor/48x48/apps/globz.png share/icons/hicolor/256x256/apps/globz.png \
    share/bash-completion/completions/globz share/bash-completion/completions/globz-pak \
    share/man/man1/globz.1.gz share/man/man1/globz-pak.1.gz share/doc/globz/copyright \
    share/doc/globz/changelog.gz; do
    [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

mkdir "$scratch/empty"
(cd "$scratch/empty" && "$prefix/bin/globz" --headless --trace "$scratch/installed.txt" >/dev/null)
(cd "$build" && ./globz --headless --dir data --trace "$scratch/built.txt" >/dev/null)
cmp "$scratch/installed.txt" "$scratch/built.txt"
# A window, on SDL's drivers that need no display or sound server, loads the installed module.
(cd "$scratch/empty" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$prefix/bin/globz" \
    --keys enter@0.1s --stop-at 0.3s >/dev/null)
[ -z "$(ls -A "$scratch/empty")" ] || { echo "the run left files in the working directory"; exit 1; }

desktop-file-validate "$prefix/share/applications/globz.desktop"
# The manual pages render, and the completion offers options and scenes.
MANWIDTH=80 man -l "$prefix/share/man/man1/globz.1.gz" | grep -q -- '--record'
MANWIDTH=80 man -l "$prefix/share/man/man1/globz-pak.1.gz" | grep -q 'unpack'
# A settings file gone wrong does not take the completion with it.
mkdir -p "$scratch/config/globz" "$scratch/subdir_one"
echo "scale = 99" >"$scratch/config/globz/globz.conf"
completions="$(cd "$scratch" && XDG_CONFIG_HOME="$scratch/config" PATH="$prefix/bin:$PATH" bash -c '
    source "$1"
    COMP_WORDS=(globz --start-at f); COMP_CWORD=2; _globz globz; echo "${COMPREPLY[*]}"
    COMP_WORDS=(globz --recor); COMP_CWORD=1; _globz globz; echo "${COMPREPLY[*]}"
    COMP_WORDS=(globz --dir subd); COMP_CWORD=2; _globz globz; echo "dirs: ${COMPREPLY[*]}"' _ \
    "$prefix/share/bash-completion/completions/globz" 2>/dev/null)"
grep -q falling_sand <<<"$completions" || { echo "no scene completion: $completions"; exit 1; }
grep -q -- --record-size <<<"$completions" || { echo "no option completion: $completions"; exit 1; }
grep -qx "dirs: subdir_one/" <<<"$completions" || { echo "folder completion: $completions"; exit 1; }
echo "installed globz plays from an empty folder with the build's trace"
