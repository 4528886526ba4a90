#!/usr/bin/env bash
# qv5318-log@.service, the systemd unit of debian/:
#   service_unit_test.sh verify UNIT SYSUSERS LOGGER
#     systemd-analyze verify finds nothing to say about it (exit 77, a skip, without systemd),
#     and it runs as the user debian/'s sysusers.d file makes, in group dialout;
#   service_unit_test.sh run UNIT LOGGER SIMULATOR LIBRARY_DIR EXAMPLE
#     its ExecStart line, taken from the file, run as an ordinary user (nobody when the test runs
#     as root, else the user running it) before the instrument is there, with the packaged
#     example settings file and two lines more for a short run: it waits, logs three rows once
#     the simulator starts, and ends with status 0.
# The only changes to the line are where things are: the program's folder, the settings folder
# and the state folder (%S), and the instance (%i).
set -euo pipefail
mode="$1"
unit="$2"

fail() {
    echo "service_unit_test: $*" >&2
    exit 1
}

# The value of KEY= in the unit (one line each).
key() { sed -n "s/^$1=//p" "$unit"; }

# A path as one word of a unit's command line: in double quotes, a backslash and a double quote
# escaped, and a % doubled, since systemd reads %x as one of its own names (%i, %S).
unit_word() {
    local word="${1//\\/\\\\}"
    word="${word//\"/\\\"}"
    word="${word//%/%%}"
    printf '"%s"' "$word"
}

work="$(mktemp -d /tmp/qv5318-unit.XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

if [ "$mode" = verify ]; then
    sysusers="$3"
    logger="$4"
    [ "$(key User)" = qv5318-log ] || fail "the unit runs as '$(key User)', not qv5318-log"
    grep -qx 'u qv5318-log - .*' "$sysusers" || fail "$sysusers makes no user qv5318-log"
    [ "$(key SupplementaryGroups)" = dialout ] || fail "the unit's user is not in group dialout"
    grep -qx 'm qv5318-log dialout' "$sysusers" || fail "$sysusers puts qv5318-log in no dialout"
    [ "$(key Restart)" = on-failure ] || fail "the unit does not restart on failure"
    [ -n "$(key StateDirectory)" ] || fail "the unit has no StateDirectory"
    if ! command -v systemd-analyze >/dev/null; then
        echo "systemd-analyze is missing (Debian package systemd): not verified"
        exit 77
    fi
    # The command must exist where the unit names it: the built program stands in for the
    # installed one, its path one word of the unit's syntax wherever the build lies (a blank in
    # it, say).
    installed="ExecStart=/usr/bin/qv5318-log "
    while IFS= read -r text || [ -n "$text" ]; do
        [[ "$text" != "$installed"* ]] || text="ExecStart=$(unit_word "$logger") ${text#"$installed"}"
        printf '%s\n' "$text"
    done <"$unit" >"$work/qv5318-log@.service"
    grep -qF "ExecStart=$(unit_word "$logger") " "$work/qv5318-log@.service" ||
        fail "the unit's ExecStart does not run /usr/bin/qv5318-log"
    said="$(cd "$work" && systemd-analyze verify --man=no "$work/qv5318-log@bench1.service" 2>&1)" ||
        fail "systemd-analyze verify failed: $said"
    [ -z "$said" ] || fail "systemd-analyze verify said: $said"
    exit 0
fi

[ "$mode" = run ] || fail "no mode $mode: verify or run"
logger="$3"
simulator="$4"
library="$5"
example="$6"
mkdir -p "$work/bin" "$work/lib" "$work/etc" "$work/state" "$work/run" "$work/config"
cp "$logger" "$simulator" "$work/bin/"
cp -P "$library"/libQV5318_32.so* "$work/lib/"
{ cat "$example" && printf '# a short night\ninterval=500ms\ncount=3\n'; } >"$work/etc/bench1.conf"
# The service's user reads all of it whatever the umask the test runs under: explicit modes.
chmod 0755 "$work" "$work/bin" "$work/lib" "$work/etc" "$work/state" "$work/run" "$work/config"
chmod 0755 "$work/bin/"*
chmod 0644 "$work/etc/bench1.conf"
find "$work/lib" -type f -exec chmod 0755 {} +

# As root, everything runs as nobody; else as whoever runs the test.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
    chown nobody "$work/state" "$work/run"
fi

instance=bench1
place() {
    sed -e "s|%i|$instance|g" -e "s|%S|$work/state|g" -e "s|/etc/qv5318/log/|$work/etc/|g" \
        -e "s|^/usr/bin/qv5318-log |$work/bin/qv5318-log |" <<<"$1"
}
line="$(key ExecStart)"
[ -n "$line" ] || fail "the unit has no ExecStart line"
case "$line" in *[\"\'\\]*) fail "ExecStart has quotes or escapes, which this test does not split" ;; esac
read -ra command <<<"$(place "$line")"
[ "${command[0]}" = "$work/bin/qv5318-log" ] || fail "ExecStart runs ${command[0]}, not qv5318-log"
folder="$(place "$(key WorkingDirectory)")"
# What StateDirectory= makes before the start, for the service's user.
state="$work/state/$(place "$(key StateDirectory)")"
[ "$folder" = "$state" ] || fail "WorkingDirectory $folder is not the StateDirectory $state"
"${as_user[@]}" mkdir -p "$state"

environment=(env -i PATH=/usr/bin:/bin LD_LIBRARY_PATH="$work/lib" XDG_CONFIG_HOME="$work/config"
    QV5318_ASRL1="$work/run/asrl1")
(cd "$folder" && exec "${as_user[@]}" "${environment[@]}" "${command[@]}") \
    >"$work/logger.out" 2>"$work/logger.err" &
logger_pid=$!
pids+=("$logger_pid")

# wait_for SECONDS COMMAND...: until COMMAND succeeds, checked every 0.1 s.
wait_for() {
    local limit=$(($1 * 10))
    shift
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
wait_for 60 grep -q 'the instrument did not open' "$work/logger.err" ||
    fail "the logger did not say it waits for the instrument: $(cat "$work/logger.err")"
kill -0 "$logger_pid" 2>/dev/null || fail "the logger ended instead of waiting: $(cat "$work/logger.err")"

"${as_user[@]}" "$work/bin/qv5318-sim" --link "$work/run/asrl1" >"$work/sim.out" 2>"$work/sim.err" &
pids+=("$!")
wait_for 90 bash -c "! kill -0 $logger_pid 2>/dev/null" ||
    fail "the logger did not end within 90 s: $(cat "$work/logger.err")"
status=0
wait "$logger_pid" || status=$?
[ "$status" -eq 0 ] || fail "the logger ended with status $status: $(cat "$work/logger.err")"
grep -q 'connected after .*; logging starts' "$work/logger.err" ||
    fail "no note that logging started: $(cat "$work/logger.err")"
csv="$state/$instance.csv"
[ -f "$csv" ] || fail "no log at $csv (the unit's --output)"
head -n 1 "$csv" | grep -q '^time,101 °C,.*,110 °C,flags,status$' ||
    fail "$csv does not have the example's channels: $(head -n 1 "$csv")"
rows="$(grep -c ',ok$' "$csv" || true)"
[ "$rows" -eq 3 ] || fail "$csv has $rows good rows, not 3: $(cat "$csv")"
owner="$(stat -c %U "$csv")"
want="$(id -un)"
[ "$(id -u)" -ne 0 ] || want=nobody
[ "$owner" = "$want" ] || fail "the log belongs to $owner, not to $want who ran the service"
echo "ExecStart as $want: waited for the instrument, then 3 rows in $csv"
