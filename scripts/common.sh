# Shared by the play, test and package scripts: Debian packages and the build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# What building and playing needs.
PLAY_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    libcli11-dev libpng-dev zlib1g-dev libsdl2-dev libx11-dev
)
# And what the tests, the sanitizer build, recordings and packaging need besides.
PACKAGES=(
    "${PLAY_PACKAGES[@]}"
    clang clang-format libclang-rt-14-dev python3 libgtest-dev libgmock-dev libbenchmark-dev
    ffmpeg sox xvfb xdotool tmux help2man man-db dpkg-dev desktop-file-utils
)

# The browser page: Debian's emscripten (its linker's optimiser needs node-acorn) and, for its
# test, Debian's chromium driven from node. node and npm may come from elsewhere (NodeSource).
WEB_PACKAGES=(emscripten node-acorn chromium firefox-esr)
command -v node >/dev/null 2>&1 || WEB_PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || WEB_PACKAGES+=(npm)

# ensure_packages [PACKAGE...]: installs those missing (all of PACKAGES when none are named).
ensure_packages() {
    local wanted=("$@")
    [ ${#wanted[@]} -eq 0 ] && wanted=("${PACKAGES[@]}")
    local missing=()
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing Debian packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# build DIR [cmake options...]
build() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
}

# The browser page into build-web/site/: the native build first (the asset files and the scenes'
# timeline come from it), then the WebAssembly build.
build_web() {
    cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLOBZ_WERROR=ON >/dev/null
    cmake --build "$ROOT/build" -j "$JOBS" --target asset_files icon_files scene_times
    export NODE_PATH=/usr/share/nodejs
    emcmake cmake -S "$ROOT" -B "$ROOT/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DGLOBZ_WERROR=ON -DGLOBZ_NATIVE_DIR="$ROOT/build" >/dev/null
    cmake --build "$ROOT/build-web" -j "$JOBS"
}
