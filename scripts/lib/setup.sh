# Shared set-up of scripts/run, scripts/test and scripts/bench: Debian packages and the build.
# Source it; it defines functions and changes nothing by itself.

PYROVA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# What building and running Pyrova and the simulated instrument need (scripts/run): the
# compiler, CMake, Qt, the test framework's headers (configuring build/ declares the tests) and,
# for the screenshot without a display, a virtual X server, xdotool and ImageMagick.
PYROVA_RUN_PACKAGES=(
    build-essential cmake ninja-build libgtest-dev libgmock-dev
    qt6-base-dev libgl-dev qt6-qpa-plugins qt6-wayland fonts-dejavu-core
    xvfb xdotool imagemagick
)

# Everything the tests, the sanitizer, valgrind and fuzz runs, the benchmarks, the examples and
# the Debian packages need as well (scripts/test and the other scripts).
PYROVA_PACKAGES=(
    "${PYROVA_RUN_PACKAGES[@]}"
    pkg-config file x11-utils xauth
    clang libclang-rt-14-dev clang-format
    locales
    libbenchmark-dev python3-serial python3-pyvisa-py libx11-dev valgrind ser2net
    debhelper dpkg-dev lintian appstream appstream-compose desktop-file-utils
)

# Runs a command as root: directly when root already, else through sudo, which must then exist.
pyrova_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "${0##*/}: '$*' must run as root, and sudo is not installed" >&2
        return 1
    fi
}

# pyrova_install_packages [PACKAGE...]: installs what is missing of the given packages
# (PYROVA_PACKAGES when none are given); does nothing (and needs no network) when all is present.
pyrova_install_packages() {
    local missing=()
    local pkg
    [ "$#" -gt 0 ] || set -- "${PYROVA_PACKAGES[@]}"
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || missing+=("$pkg")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        pyrova_as_root apt-get update -qq
        # Through env, since sudo drops the caller's environment.
        pyrova_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
            --no-install-recommends "${missing[@]}"
    fi
}

# A German numeric locale lets the tests prove that numbers never take a decimal comma.
pyrova_generate_test_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        pyrova_as_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen ||
            echo 'de_DE.UTF-8 UTF-8' | pyrova_as_root tee -a /etc/locale.gen >/dev/null
        pyrova_as_root locale-gen >/dev/null
    fi
}

# Parallel compile jobs: every core unless PYROVA_JOBS says otherwise.
PYROVA_JOBS="${PYROVA_JOBS:-$(nproc)}"

# pyrova_build PRESET [TARGET...]: configures and builds one preset ("default" into build/,
# "sanitize" into build/sanitize), only the given targets when there are any.
pyrova_build() {
    local preset="${1:-default}"
    shift || true
    local targets=()
    [ "$#" -eq 0 ] || targets=(--target "$@")
    (cd "$PYROVA_ROOT" && cmake --preset "$preset" >/dev/null &&
        cmake --build --preset "$preset" -j "$PYROVA_JOBS" "${targets[@]}")
}
