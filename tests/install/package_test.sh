#!/usr/bin/env bash
# package_test.sh BUILD_DIR: makes the Debian package from the build, checks its contents and,
# as root with apt, installs it, plays a timedemo with it and removes it again.
set -euo pipefail
build="$(cd "$1" && pwd)"
skip() {
    echo "skipped: $*"
    exit 77
}
command -v dpkg-deb >/dev/null || skip "no dpkg-deb here"
command -v dpkg-shlibdeps >/dev/null || skip "no dpkg-shlibdeps here (dpkg-dev)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null)
deb="$(ls "$scratch"/out/globz_*_amd64.deb 2>/dev/null || ls "$scratch"/out/globz_*.deb)"
listing="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/globz ./usr/bin/globz-pak ./usr/share/globz/skull.pak \
    ./usr/share/applications/globz.desktop ./usr/share/icons/hicolor/32x32/apps/globz.png \
    ./usr/share/man/man1/globz.1 ./usr/share/bash-completion/completions/globz \
    ./usr/share/doc/globz/copyright; do
    grep -q " $f\$" <<<"$listing" || { echo "not in the package: $f"; exit 1; }
done
depends="$(dpkg-deb -f "$deb" Depends)"
grep -q libsdl2 <<<"$depends" || { echo "SDL2 is not among the dependencies: $depends"; exit 1; }
echo "$(basename "$deb"): $(wc -l <<<"$listing") entries; depends on $depends"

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
(cd "$scratch" && /usr/bin/globz --timedemo)
apt remove globz
trap 'rm -rf "$scratch"' EXIT
! dpkg-query -W -f='${Status}' globz 2>/dev/null | grep -q "install ok installed"
[ ! -e /usr/bin/globz ] || { echo "/usr/bin/globz is still there after the removal"; exit 1; }
echo "installed, played and removed"
