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
    ffmpeg sox xvfb xdotool tmux help2man man-db dpkg-dev desktop-file-utils lintian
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
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        # sudo only where it asks for nothing; otherwise one line says what to install.
        if ! command -v sudo >/dev/null 2>&1 || ! sudo -n true 2>/dev/null; then
            echo "missing Debian packages: ${missing[*]}; as root: apt-get install ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing Debian packages: ${missing[*]}"
    # Another installation on the machine holds the lock a while: wait for it.
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
    "${sudo[@]}" "${apt[@]}" update -qq
    "${sudo[@]}" "${apt[@]}" install -y -qq "${missing[@]}" >/dev/null
}

# generator DIR: the generator DIR was made with (cmake refuses another), else Ninja.
generator() {
    local made
    made="$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null || true)"
    echo "${made:-Ninja}"
}

# build DIR [cmake options...]
build() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -G "$(generator "$dir")" "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
}

# The browser page into build-web/site/: the native build first (the asset files and the scenes'
# timeline come from it), then the two forms of the WebAssembly build.
build_web() {
    cmake -S "$ROOT" -B "$ROOT/build" -G "$(generator "$ROOT/build")" -DCMAKE_BUILD_TYPE=Release \
        -DGLOBZ_WERROR=ON >/dev/null
    cmake --build "$ROOT/build" -j "$JOBS" --target asset_files icon_files scene_times
    export NODE_PATH=/usr/share/nodejs
    # The program's form for browsers that cannot suspend WebAssembly first; the site takes it.
    emcmake cmake -S "$ROOT" -B "$ROOT/build-web-asyncify" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DGLOBZ_WERROR=ON -DGLOBZ_WEB_SUSPENSION=asyncify >/dev/null
    cmake --build "$ROOT/build-web-asyncify" -j "$JOBS"
    emcmake cmake -S "$ROOT" -B "$ROOT/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DGLOBZ_WERROR=ON -DGLOBZ_NATIVE_DIR="$ROOT/build" \
        -DGLOBZ_WEB_FALLBACK_DIR="$ROOT/build-web-asyncify/site" >/dev/null
    cmake --build "$ROOT/build-web" -j "$JOBS"
}
