# Sourced by the shell tests that watch a tmux pane: wait_for TEXT polls the pane (as the
# script's function screen shows it) until it shows TEXT; it gives up once the pane has
# stood still for 3 s without it (the program has drawn what it will), or after 20 s of
# changes, so that a screen that never comes costs seconds, not the test's time limit.
wait_for() {
    wait_for_shown="" wait_for_last="" wait_for_still=0
    for _ in $(seq 1 1000); do
        wait_for_shown=$(screen)
        case $wait_for_shown in *"$1"*) return 0 ;; esac
        if [ "$wait_for_shown" = "$wait_for_last" ]; then
            wait_for_still=$((wait_for_still + 1))
        else
            wait_for_still=0
            wait_for_last=$wait_for_shown
        fi
        [ "$wait_for_still" -lt 150 ] || return 1
        sleep 0.02
    done
    return 1
}
