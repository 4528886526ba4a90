# Pyrova's sequence over the network, beside the local pseudo-terminal: to the simulated
# instrument's own TCP port (socket://, qv5318-sim --listen) and through Debian's ser2net
# relaying its terminal, raw (socket://) and with RFC 2217 (rfc2217://), at 9600 and 115200 baud
# pacing. Sourced by scripts/bench after setup.sh and headless.sh; loopback only.

# pyrova_listening_port PID: the TCP port PID listens on, from the kernel's tables; nothing
# while it listens on none.
pyrova_listening_port() {
    local pid="$1" inodes hex
    inodes=" $(for fd in /proc/"$pid"/fd/*; do readlink "$fd"; done 2>/dev/null |
        sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p' | tr '\n' ' ') "
    # Field 4 is the state (0A: listening), 10 the socket's inode, 2 the local ADDRESS:PORT.
    hex="$(awk -v inodes="$inodes" 'FNR > 1 && $4 == "0A" && index(inodes, " " $10 " ") {
        split($2, local_address, ":"); print local_address[2]; exit }' \
        /proc/"$pid"/net/tcp /proc/"$pid"/net/tcp6 2>/dev/null)"
    [ -n "$hex" ] && echo "$((16#$hex))"
}

pyrova_relay_listens() { PYROVA_RELAY_PORT="$(pyrova_listening_port "$PYROVA_RELAY_PID")"; [ -n "$PYROVA_RELAY_PORT" ]; }

# pyrova_start_ser2net MODE DEVICE BAUD: ser2net relaying DEVICE at BAUD 8N1 on a free loopback
# port, raw (MODE raw) or telnet with RFC 2217 (MODE rfc2217); waits until it listens. Sets
# PYROVA_RELAY_PID and PYROVA_RELAY_PORT.
pyrova_start_ser2net() {
    local mode="$1" device="$2" baud="$3" config="$PYROVA_WORK/ser2net-$1.yaml" accepter=""
    [ "$mode" = rfc2217 ] && accepter="telnet(rfc2217),"
    printf '%%YAML 1.1\n---\nconnection: &qv5318\n    accepter: %stcp,127.0.0.1,0\n    connector: serialdev,%s,%sn81,local\n' \
        "$accepter" "$device" "$baud" >"$config"
    # -n: in the foreground; -u: no UUCP lock files, which need root.
    "$(command -v ser2net || echo /usr/sbin/ser2net)" -n -u -c "$config" -P "$PYROVA_WORK/ser2net.pid" \
        >>"$PYROVA_WORK/ser2net.log" 2>&1 &
    PYROVA_RELAY_PID=$!
    PYROVA_PIDS+=("$PYROVA_RELAY_PID")
    pyrova_wait_until 10 pyrova_relay_listens ||
        pyrova_fail "ser2net did not listen: $(tail -n 5 "$PYROVA_WORK/ser2net.log")"
}

# pyrova_has_lines FILE N: FILE exists and has N lines or more.
pyrova_has_lines() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }

# pyrova_start_listening_simulator TRANSCRIPT LINK [FLAGS...]: the simulated instrument on a
# terminal and on a free loopback TCP port. Sets PYROVA_SIM_PID, PYROVA_SIM_PTY, PYROVA_SIM_URL.
pyrova_start_listening_simulator() {
    local transcript="$1" link="$2"
    shift 2
    "$PYROVA_BUILD/qv5318-sim" --link "$link" --log --listen 0 "$@" >"$link.out" 2>"$transcript" &
    PYROVA_SIM_PID=$!
    PYROVA_PIDS+=("$PYROVA_SIM_PID")
    # The terminal's path comes first, the line's URL second.
    pyrova_wait_until 10 pyrova_has_lines "$link.out" 2 ||
        pyrova_fail "the simulated instrument did not start: $(cat "$transcript")"
    PYROVA_SIM_PTY="$(sed -n 1p "$link.out")"
    PYROVA_SIM_URL="$(sed -n 2p "$link.out")"
}

# pyrova_network_bench BUILD RESULTS: the table for each rate; RESULT lines go to RESULTS.
pyrova_network_bench() {
    local build="$1" results="$2" work="$PYROVA_WORK" baud rounds round route i value
    local routes=(pty socket ser2net-raw ser2net-rfc2217)
    local names=("local pty" "socket:// simulator" "ser2net raw" "ser2net RFC 2217")
    local phases=("Initialize" "Setup Scan" "Start Scan" "Setup Scan again")
    local own="$work/network-results"
    : >"$own"
    # net_median ROUTE BAUD PHASE: the median seconds of a phase; net_buttons: of buttons 1 to 3.
    net_values() { grep "^RESULT $1 baud=$2 phase=$3 " "$own" | sed -n "s/.* $4=\\([^ ]*\\).*/\\1/p"; }
    net_median() { net_values "$1" "$2" "$3" seconds | median; }
    net_buttons() {
        grep "^RESULT $1 baud=$2 phase=[012] " "$own" |
            awk '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] } t[f["round"]] += f["seconds"] }
                 END { for (r in t) print t[r] }' | median
    }
    for baud in 9600 115200; do
        rounds=5
        [ "$baud" -ge 115200 ] && rounds=11
        local transcript="$work/sim-net-$baud.log"
        pyrova_start_listening_simulator "$transcript" "$work/asrl1-net-$baud" --baud "$baud"
        for round in $(seq "$rounds"); do
            # Each route in its turn, a different one first in each round.
            for i in 0 1 2 3; do
                route="${routes[$(((round + i) % 4))]}"
                case "$route" in
                pty) value="$PYROVA_SIM_PTY,$baud" ;;
                socket) value="$PYROVA_SIM_URL,$baud" ;;
                ser2net-raw)
                    pyrova_start_ser2net raw "$PYROVA_SIM_PTY" "$baud"
                    value="socket://127.0.0.1:$PYROVA_RELAY_PORT,$baud"
                    ;;
                ser2net-rfc2217)
                    pyrova_start_ser2net rfc2217 "$PYROVA_SIM_PTY" "$baud"
                    value="rfc2217://127.0.0.1:$PYROVA_RELAY_PORT,$baud"
                    ;;
                esac
                QV5318_ASRL1="$value" "$build/bench/pyrova_sequence_bench" --baud "$baud" \
                    --transcript "$transcript" >"$work/net-round" ||
                    pyrova_fail "Pyrova's sequence over $route failed at $baud baud"
                sed "s/^RESULT pyrova /RESULT $route /; s/\$/ round=$round/" "$work/net-round" >>"$own"
                [ "${route#ser2net}" = "$route" ] || pyrova_stop "$PYROVA_RELAY_PID"
            done
        done
        pyrova_stop "$PYROVA_SIM_PID"

        echo "Pyrova's sequence over the network at $baud baud pacing, median of $rounds rounds:"
        printf '%-22s' "ms"
        for i in 0 1 2 3; do printf ' %16s' "${phases[$i]}"; done
        printf ' %12s %9s %9s\n' "buttons 1-3" "/ pty" "/ limit"
        local limit base
        limit="$(for i in 0 1 2; do net_values pty "$baud" "$i" limit | head -n 1; done | awk '{ s += $1 } END { print s }')"
        base="$(net_buttons pty "$baud")"
        for i in 0 1 2 3; do
            route="${routes[$i]}"
            printf '%-22s' "${names[$i]}"
            for value in 0 1 2 3; do printf ' %16s' "$(ms "$(net_median "$route" "$baud" "$value")")"; done
            value="$(net_buttons "$route" "$baud")"
            printf ' %12s %9s %9s\n' "$(ms "$value")" "$(ratio "$value" "$base")" "$(ratio "$value" "$limit")"
            echo "RESULT network baud=$baud route=$route buttons_seconds=$value versus_pty=$(ratio "$value" "$base")" >>"$results"
        done
        echo
    done
}
