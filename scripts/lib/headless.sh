# Shared pieces of the scripts that run Pyrova and the simulated instrument with nobody at the
# keyboard: a work folder and background processes cleaned up on exit, waiting for a condition,
# starting the simulator and a virtual X display, and pressing the dialog's buttons through the
# X server as a user would. Source it after setup.sh.

PYROVA_SCRIPT_NAME="scripts/$(basename "$0")"
# Under TMPDIR unless its path holds a blank, which pkg-config's flags and the package build's
# -ffile-prefix-map cannot carry: /tmp then.
PYROVA_WORK="${TMPDIR:-/tmp}"
[[ ! "$PYROVA_WORK" =~ [[:space:]] ]] || PYROVA_WORK=/tmp
PYROVA_WORK="$(mktemp -d "$PYROVA_WORK/pyrova-$(basename "$0").XXXXXX")"
PYROVA_PIDS=()

# Set while a line of progress waits for its end; a failure starts a line of its own.
PYROVA_LINE_OPEN=""

pyrova_fail() {
    [ -z "$PYROVA_LINE_OPEN" ] || echo
    PYROVA_LINE_OPEN=""
    echo "$PYROVA_SCRIPT_NAME: $*" >&2
    exit 1
}

# Stops one background process started by these helpers, if it still runs.
pyrova_stop() {
    local pid="$1"
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
}

pyrova_cleanup() {
    local pid
    for pid in "${PYROVA_PIDS[@]}"; do
        pyrova_stop "$pid"
    done
    rm -rf "$PYROVA_WORK"
}
trap pyrova_cleanup EXIT

# pyrova_wait_until SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds.
pyrova_wait_until() {
    local tries=$(($1 * 10))
    shift
    while ! "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# pyrova_select_build DIR [TARGET...]: builds into DIR if set (configured on the spot), else
# into build/ from the default preset; only the given targets when there are any.
# Sets PYROVA_BUILD.
pyrova_select_build() {
    local dir="${1:-}"
    shift || true
    if [ -n "$dir" ]; then
        PYROVA_BUILD="$dir"
        local targets=()
        [ "$#" -eq 0 ] || targets=(--target "$@")
        cmake -S "$PYROVA_ROOT" -B "$PYROVA_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            >/dev/null
        cmake --build "$PYROVA_BUILD" -j "$PYROVA_JOBS" "${targets[@]}"
    else
        PYROVA_BUILD="$PYROVA_ROOT/build"
        pyrova_build default "$@"
    fi
}

# pyrova_start_simulator TRANSCRIPT LINK [FLAGS...]: starts qv5318-sim with its transcript in
# TRANSCRIPT and a link LINK that always names the terminal it serves, also after a hang-up.
# Sets PYROVA_SIM_PID and PYROVA_SIM_PTY.
pyrova_start_simulator() {
    local transcript="$1" link="$2"
    shift 2
    "$PYROVA_BUILD/qv5318-sim" --link "$link" --log "$@" >"$link.out" 2>"$transcript" &
    PYROVA_SIM_PID=$!
    PYROVA_PIDS+=("$PYROVA_SIM_PID")
    # The simulator announces its terminal on its first line of output.
    pyrova_wait_until 10 test -s "$link.out" ||
        pyrova_fail "the simulated instrument did not start: $(cat "$transcript")"
    PYROVA_SIM_PTY="$(head -n 1 "$link.out")"
}

# Starts a virtual X display for the programs started after it.
pyrova_start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$PYROVA_WORK/display" \
        2>"$PYROVA_WORK/xvfb.log" &
    PYROVA_PIDS+=("$!")
    pyrova_wait_until 10 test -s "$PYROVA_WORK/display" ||
        pyrova_fail "the virtual X display did not start: $(cat "$PYROVA_WORK/xvfb.log")"
    DISPLAY=":$(head -n 1 "$PYROVA_WORK/display")"
    export DISPLAY
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    export XDG_RUNTIME_DIR="$PYROVA_WORK/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}

PYROVA_WINDOW_TITLE='Scan Range of Thermocouple Channels'

# pyrova_find_window SECONDS LOG: the id of Pyrova's visible window; LOG explains a failure.
pyrova_find_window() {
    local window
    window="$(timeout "$1" xdotool search --sync --onlyvisible --name \
        "^$PYROVA_WINDOW_TITLE\$" | head -n 1)" || true
    [ -n "$window" ] || pyrova_fail "the Pyrova window did not appear: $(cat "$2")"
    echo "$window"
}

pyrova_transcript_lines() { wc -l <"$1"; }
pyrova_transcript_grew() { [ "$(pyrova_transcript_lines "$1")" -gt "$2" ]; }

# pyrova_click_button WINDOW TRANSCRIPT STEP X Y CX CY SECONDS SETTLE: clicks the button whose
# template rectangle in dialog units is X Y CX CY, then waits until the instrument's transcript
# has grown and stayed still for SETTLE seconds (the button's driver calls are done). The
# dialog is 262 x 246 dialog units, so its pixel size gives the scale whatever the font.
pyrova_click_button() {
    local window="$1" transcript="$2" step="$3" x="$4" y="$5" cx="$6" cy="$7"
    local seconds="$8" settle="$9"
    local WIDTH HEIGHT before last now
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
    before="$(pyrova_transcript_lines "$transcript")"
    xdotool mousemove --window "$window" $(((2 * x + cx) * WIDTH / (2 * 262))) \
        $(((2 * y + cy) * HEIGHT / (2 * 246))) click 1
    pyrova_wait_until "$seconds" pyrova_transcript_grew "$transcript" "$before" ||
        pyrova_fail "$step: the instrument received nothing. Transcript:"$'\n'"$(cat "$transcript")"
    last=-1
    now="$(pyrova_transcript_lines "$transcript")"
    while [ "$now" != "$last" ]; do
        last="$now"
        sleep "$settle"
        now="$(pyrova_transcript_lines "$transcript")"
    done
}

# pyrova_press_scan_buttons WINDOW TRANSCRIPT SECONDS SETTLE: Initialize Device, Setup Scan and
# Start Scan, each checked against what the instrument received.
# Prints one line as it goes: "Pressing Initialize Device, Setup Scan, Start Scan ... ok".
pyrova_press_scan_buttons() {
    local window="$1" transcript="$2" seconds="$3" settle="$4"
    PYROVA_LINE_OPEN=1
    printf 'Pressing Initialize Device'
    pyrova_click_button "$window" "$transcript" "Initialize Device" 31 37 87 15 "$seconds" "$settle"
    grep -q '^> .*\*RST' "$transcript" ||
        pyrova_fail "Initialize Device did not reset the instrument. Transcript:"$'\n'"$(cat "$transcript")"
    printf ', Setup Scan'
    pyrova_click_button "$window" "$transcript" "Setup Scan" 31 64 87 15 "$seconds" "$settle"
    printf ', Start Scan'
    pyrova_click_button "$window" "$transcript" "Start Scan" 31 89 87 15 "$seconds" "$settle"
    grep -q '^< .*E+0' "$transcript" ||
        pyrova_fail "Start Scan fetched no readings. Transcript:"$'\n'"$(cat "$transcript")"
    echo " ... ok"
    PYROVA_LINE_OPEN=""
}

# pyrova_print_transcript TRANSCRIPT: the instrument's transcript, indented, each line sent
# ("> ") on one line with the reply that followed it ("< "); notes ("# ") on lines of their own.
# A transcript of --log-times (each line begun by its time) is printed without the times.
pyrova_print_transcript() {
    awk '
        { sub(/^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9][0-9]Z /, "") }
        /^> / { if (sent != "") print "  " sent; sent = $0; next }
        /^< / && sent != "" { print "  " sent "   " $0; sent = ""; next }
        { if (sent != "") print "  " sent; sent = ""; print "  " $0 }
        END { if (sent != "") print "  " sent }' "$1"
}

# pyrova_end_dialog WINDOW PID SECONDS: Escape cancels the dialog, which closes the session and
# ends Pyrova; sets PYROVA_EXIT_STATUS to Pyrova's exit status.
pyrova_end_dialog() {
    local window="$1" pid="$2" seconds="$3"
    xdotool windowfocus --sync "$window" key Escape
    pyrova_wait_until "$seconds" sh -c "! kill -0 $pid 2>/dev/null" ||
        pyrova_fail "Pyrova did not end after Escape"
    PYROVA_EXIT_STATUS=0
    wait "$pid" || PYROVA_EXIT_STATUS=$?
}
