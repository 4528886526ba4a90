# qv5318-log after an outage: the simulator stopped (its terminal gone, as an instrument switched
# off) for 2 s and for 40 s, then started again on the same link; how long from its return to
# the logger's first good row. Sourced by scripts/bench after setup.sh and headless.sh.

# pyrova_csv_has FILE TEXT: FILE exists and holds TEXT.
pyrova_csv_has() { [ -f "$1" ] && grep -q -- "$2" "$1"; }

# pyrova_start_recovery_sim LINK: the simulator behind LINK; waits until the link is there.
pyrova_start_recovery_sim() {
    "$PYROVA_RECOVERY_BUILD/qv5318-sim" --link "$1" >/dev/null 2>&1 &
    PYROVA_RECOVERY_SIM=$!
    PYROVA_PIDS+=("$PYROVA_RECOVERY_SIM")
    pyrova_wait_until 10 test -L "$1" || pyrova_fail "the simulator made no link $1"
}

# pyrova_logger_recovery_bench BUILD RESULTS: three runs an outage; RESULT lines into RESULTS.
pyrova_logger_recovery_bench() {
    PYROVA_RECOVERY_BUILD="$1"
    local results="$2" folder="$PYROVA_WORK/recovery" outage run csv back row seconds
    echo "qv5318-log at a 1s interval, the instrument switched off and on again (median of 3):"
    for outage in 2 40; do
        for run in 1 2 3; do
            rm -rf "$folder"
            mkdir -p "$folder/config"
            csv="$folder/night.csv"
            pyrova_start_recovery_sim "$folder/asrl1"
            QV5318_ASRL1="$folder/asrl1" XDG_CONFIG_HOME="$folder/config" \
                "$PYROVA_RECOVERY_BUILD/qv5318-log" --channels 101:102 --interval 1s -q -o "$csv" \
                2>"$folder/logger.err" &
            local logger=$!
            PYROVA_PIDS+=("$logger")
            pyrova_wait_until 20 pyrova_csv_has "$csv" ',ok$' ||
                pyrova_fail "the logger logged nothing: $(cat "$folder/logger.err")"
            sleep 2
            kill "$PYROVA_RECOVERY_SIM"
            wait "$PYROVA_RECOVERY_SIM" 2>/dev/null || true
            sleep "$outage"
            pyrova_start_recovery_sim "$folder/asrl1"
            back="$(date +%s.%N)"
            pyrova_wait_until 120 pyrova_csv_has "$csv" 'reconnected after' ||
                pyrova_fail "the logger did not come back: $(tail -n 3 "$csv")"
            row="$(grep 'reconnected after' "$csv" | head -n 1)"
            seconds="$(awk -v a="$(date -d "${row%%,*}" +%s.%N)" -v b="$back" 'BEGIN { printf "%.2f", a - b }')"
            echo "RESULT recovery outage=$outage run=$run first_good_row_seconds=$seconds" >>"$results"
            kill "$logger" "$PYROVA_RECOVERY_SIM" 2>/dev/null || true
            wait "$logger" "$PYROVA_RECOVERY_SIM" 2>/dev/null || true
        done
        echo "  after ${outage} s away: the first good row $(grep "^RESULT recovery outage=$outage " \
            "$results" | sed -n 's/.*first_good_row_seconds=//p' | median) s after the instrument" \
            "answered again"
    done
    echo
}
