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
# the Debian packages need as well (scripts/test and the other scripts). systemd-analyze checks
# the logger's unit; the chart is rendered by rsvg-convert and by ImageMagick's own SVG renderer,
# whose coder is in libmagickcore-6.q16-6-extra. A second monospace family beside DejaVu's, one
# that fontconfig marks with no spacing, keeps the dialog's font test from leaning on one font.
PYROVA_PACKAGES=(
    "${PYROVA_RUN_PACKAGES[@]}" fonts-noto-mono
    pkg-config file x11-utils xauth
    clang libclang-rt-14-dev clang-format
    locales
    libbenchmark-dev python3 python3-serial python3-pyvisa-py libx11-dev valgrind ser2net
    debhelper dpkg-dev lintian appstream appstream-compose desktop-file-utils
    # node_exporter reads the logger's --metrics file in a test (its textfile collector).
    prometheus-node-exporter
    systemd librsvg2-bin libmagickcore-6.q16-6-extra
)

# Where the set-up steps write what the tools print: only the scripts' own lines reach the
# terminal.
PYROVA_SETUP_LOG="$PYROVA_ROOT/build/setup.log"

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

# pyrova_test_environment CONFIG_HOME: keeps the user's own driver settings and the tests apart.
# No QV5318_ASRLn of the user's picks a port for a test, no trace of theirs (a variable's or a
# ports.conf's line) fills with the tests' lines, and their ports.conf is not read: XDG_CONFIG_HOME
# becomes CONFIG_HOME, which stays empty (the tests that need a ports.conf make their own).
pyrova_test_environment() {
    local name
    while IFS= read -r name; do
        unset "$name"
    done < <(compgen -e | grep '^QV5318_' || true)
    export QV5318_TRACE=
    mkdir -p "$1"
    export XDG_CONFIG_HOME="$1"
}

# pyrova_packages N: "1 Debian package", "13 Debian packages".
pyrova_packages() {
    if [ "$1" -eq 1 ]; then echo "1 Debian package"; else echo "$1 Debian packages"; fi
}

# pyrova_missing_packages PACKAGE...: the given packages that are not installed, one a line.
pyrova_missing_packages() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || echo "$pkg"
    done
}

# Whether the German locale the tests use still has to be generated (as root).
pyrova_test_locale_missing() { ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }

# pyrova_root_ahead WHAT: for a user who is not root, says on a line of its own that WHAT needs
# root, and lets sudo ask for the password now, before any step prints its line; the steps
# after it then run sudo without asking. Fails, saying what to do, without sudo or when sudo
# refuses.
pyrova_root_ahead() {
    [ "$(id -u)" -ne 0 ] || return 0
    local name="scripts/${0##*/}"
    if ! command -v sudo >/dev/null; then
        echo "$name: $1 needs root, and sudo is not installed: run $name as root," \
            "or install sudo and allow yourself to use it" >&2
        return 1
    fi
    echo "$name: $1 needs root; sudo may ask for your password"
    local errors status=0
    errors="$(mktemp)"
    # A command rather than sudo -v, which asks for a password unless every sudoers entry of
    # the user allows going without.
    sudo true 2>"$errors" || status=$?
    # sudo warns on every call when the host name does not resolve; that is the machine's
    # business, not this script's.
    grep -v 'unable to resolve host' "$errors" >&2 || true
    rm -f "$errors"
    if [ "$status" -ne 0 ]; then
        echo "$name: sudo did not let you act as root (above); run $name as root, or ask" \
            "the administrator to let you use sudo" >&2
        return 1
    fi
}

# pyrova_install_packages [PACKAGE...]: installs what is missing of the given packages
# (PYROVA_PACKAGES when none are given); does nothing (and needs no network) when all is present.
# Prints one line: how many it installs, where apt's output went and how many packages that
# added with their dependencies. Sets PYROVA_INSTALLED to that number (0: nothing to do).
pyrova_install_packages() {
    local missing=()
    [ "$#" -gt 0 ] || set -- "${PYROVA_PACKAGES[@]}"
    mapfile -t missing < <(pyrova_missing_packages "$@")
    PYROVA_INSTALLED=0
    [ "${#missing[@]}" -gt 0 ] || return 0
    pyrova_root_ahead "installing $(pyrova_packages "${#missing[@]}")" || return 1
    mkdir -p "$(dirname "$PYROVA_SETUP_LOG")"
    local begin=$SECONDS status=0 offset
    offset=$(($(stat -c %s "$PYROVA_SETUP_LOG" 2>/dev/null || echo 0) + 1))
    printf 'Installing %s (log: %s) ... ' "$(pyrova_packages "${#missing[@]}")" "$PYROVA_SETUP_LOG"
    {
        echo "===== $(date -u '+%F %T') apt-get install ${missing[*]}"
        pyrova_as_root apt-get update -q &&
            # Through env, since sudo drops the caller's environment.
            pyrova_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
                --no-install-recommends "${missing[@]}"
    } >>"$PYROVA_SETUP_LOG" 2>&1 </dev/null || status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAILED after $((SECONDS - begin)) s"
        echo "apt-get could not install ${missing[*]}; check the network and apt's sources" \
            "(/etc/apt/sources.list.d), then run scripts/${0##*/} again. What apt said:" >&2
        tail -c "+$offset" "$PYROVA_SETUP_LOG" | grep -E '^(E:|W:|Err:[0-9])' | tail -n 8 |
            LC_ALL=C tr -d '\000-\010\013-\037\177' | cut -c1-200 | sed 's/^/  /' >&2 || true
        echo "The whole output is in $PYROVA_SETUP_LOG." >&2
        return 1
    fi
    local added
    added="$(sed -n 's/^.* upgraded, \([0-9]*\) newly installed.*/\1/p' "$PYROVA_SETUP_LOG" |
        tail -n 1)"
    PYROVA_INSTALLED="${added:-${#missing[@]}}"
    echo "ok, $((SECONDS - begin)) s, $PYROVA_INSTALLED packages with their dependencies"
}

# pyrova_step TITLE LOG COMMAND...: runs COMMAND (a function may set variables) with what it
# prints appended to LOG, on one line: the title, then "ok" and the time taken, or FAILED, the
# first error lines and where the whole log is.
pyrova_step() {
    local title="$1" log="$2" begin=$SECONDS status=0
    shift 2
    mkdir -p "$(dirname "$log")"
    local offset
    offset=$(($(stat -c %s "$log" 2>/dev/null || echo 0) + 1))
    printf '%s ... ' "$title"
    printf '===== %s: %s\n' "$title" "$*" >>"$log"
    "$@" >>"$log" 2>&1 </dev/null || status=$?
    if [ "$status" -eq 0 ]; then
        echo "ok, $((SECONDS - begin)) s"
        return 0
    fi
    echo "FAILED after $((SECONDS - begin)) s"
    pyrova_error_lines "$log" "$offset" >&2
    echo "The whole output is in $log." >&2
    return "$status"
}

# pyrova_error_lines LOG OFFSET: the first compiler or build errors in LOG from byte OFFSET on,
# else its last lines; each cut to 200 columns, control characters dropped.
pyrova_error_lines() {
    local part
    part="$(tail -c "+$2" "$1" | LC_ALL=C tr -d '\000-\010\013-\037\177' | cut -c1-200)"
    if grep -qE '(error|FAILED):' <<<"$part"; then
        grep -E '(error|FAILED):' <<<"$part" | head -n 12
    else
        tail -n 12 <<<"$part"
    fi
}

# A German numeric locale lets the tests prove that numbers never take a decimal comma.
pyrova_generate_test_locale() {
    if pyrova_test_locale_missing; then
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
