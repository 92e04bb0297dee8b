#!/usr/bin/env bash
# package_test.sh BUILD_DIR: makes the Debian package from the build twice (the same bytes each
# time), checks its contents and lintian's verdict, and plays a timedemo with it: unpacked into
# a scratch root, or, with CI set and as root with apt, installed and removed again.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
skip() {
    echo "skipped: $*"
    exit 77
}
command -v dpkg-deb >/dev/null || skip "no dpkg-deb here"
command -v dpkg-shlibdeps >/dev/null || skip "no dpkg-shlibdeps here (dpkg-dev)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

source "$source_dir/scripts/source_date_epoch.sh"
for n in 1 2; do
    (cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out$n" >/dev/null)
done
deb="$(ls "$scratch"/out1/globz_*.deb)"
cmp "$deb" "$scratch/out2/$(basename "$deb")" || { echo "two builds of the package differ"; exit 1; }
listing="$(dpkg-deb -c "$deb")"
module="./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/globz/globz-sdl.so"
for f in ./usr/bin/globz ./usr/bin/globz-pak "$module" ./usr/share/globz/skull.pak \
    ./usr/share/applications/globz.desktop ./usr/share/icons/hicolor/32x32/apps/globz.png \
    ./usr/share/man/man1/globz.1.gz ./usr/share/bash-completion/completions/globz \
    ./usr/share/doc/globz/copyright ./usr/share/doc/globz/changelog.gz; do
    grep -q " $f\$" <<<"$listing" || { echo "not in the package: $f"; exit 1; }
done
depends="$(dpkg-deb -f "$deb" Depends)"
grep -q libsdl2 <<<"$depends" || { echo "SDL2 is not among the dependencies: $depends"; exit 1; }
echo "$(basename "$deb"): $(wc -l <<<"$listing") entries; depends on $depends"
if command -v lintian >/dev/null; then
    # Errors and warnings fail; lintian's notes on root are not about the package.
    status=0
    verdict="$(lintian --fail-on error,warning "$deb" 2>&1)" || status=$?
    verdict="$(grep -v 'running with root privileges' <<<"$verdict" || true)"
    [ "$status" -eq 0 ] || { echo "lintian: $verdict"; exit 1; }
    echo "lintian: ${verdict:-no error or warning}"
else
    echo "no lintian here: the package is not checked by it"
fi

# The program itself links no SDL: a run that opens no window loads none of it. A window on
# SDL's drivers that need no display or sound server loads the module beside it.
plays() {
    local globz="$1" linked
    linked="$(ldd "$globz")"
    if grep -Eq 'libSDL|libX11' <<<"$linked"; then
        echo "$globz links SDL: $linked"
        return 1
    fi
    (cd "$scratch" && "$globz" --timedemo)
    (cd "$scratch" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$globz" --keys enter@0.1s \
        --stop-at 0.3s >/dev/null)
}

if [ -z "${CI:-}" ]; then
    # Nothing system-wide: the package's files in a root of their own, played from there.
    dpkg-deb -x "$deb" "$scratch/root"
    plays "$scratch/root/usr/bin/globz"
    echo "unpacked and played (CI=1 installs it with apt instead)"
    exit 0
fi
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root"
command -v apt-get >/dev/null || skip "no apt-get here"
if dpkg-query -W -f='${Status}' globz 2>/dev/null | grep -q "install ok installed"; then
    skip "a globz package is already installed; leaving it alone"
fi
# One installation at a time on this machine, whoever runs the test.
exec 9>/tmp/globz-package-test.lock
flock 9
apt() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@" >/dev/null
}
apt install --no-install-recommends "$deb"
trap 'apt remove globz || true; rm -rf "$scratch"' EXIT
plays /usr/bin/globz
apt remove globz
trap 'rm -rf "$scratch"' EXIT
! dpkg-query -W -f='${Status}' globz 2>/dev/null | grep -q "install ok installed"
[ ! -e /usr/bin/globz ] || { echo "/usr/bin/globz is still there after the removal"; exit 1; }
echo "installed, played and removed"
