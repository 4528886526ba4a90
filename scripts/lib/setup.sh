# Shared set-up of scripts/run, scripts/test and scripts/bench: Debian packages and the build.
# Source it; it defines functions and changes nothing by itself.

PYROVA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Everything the build, the program and the tests need from Debian's archive.
PYROVA_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    libgtest-dev libgmock-dev
    qt6-base-dev libgl-dev qt6-qpa-plugins qt6-wayland fonts-dejavu-core file
    clang libclang-rt-14-dev clang-format
    xvfb xdotool x11-utils imagemagick xauth
    locales
    libbenchmark-dev python3-serial python3-pyvisa-py libx11-dev valgrind
)

pyrova_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs what is missing; does nothing (and needs no network) when all is present.
pyrova_install_packages() {
    local missing=()
    local pkg
    for pkg in "${PYROVA_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || missing+=("$pkg")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        pyrova_as_root apt-get update -qq
        DEBIAN_FRONTEND=noninteractive pyrova_as_root apt-get install -y -qq --no-install-recommends \
            "${missing[@]}"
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

# Configures and builds one preset ("default" into build/, "sanitize" into build/sanitize).
pyrova_build() {
    local preset="${1:-default}"
    (cd "$PYROVA_ROOT" && cmake --preset "$preset" >/dev/null &&
        cmake --build --preset "$preset" -j "$(nproc)")
}
