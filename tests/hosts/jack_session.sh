# Sourced by the host tests that run under a dummy JACK server. Every wait is
# bounded, and every process started through here is ended when the test
# exits, clients before the server, with SIGKILL for any that will not go.

# The server takes the first free name of a few fixed ones (start_jack sets
# JACK_DEFAULT_SERVER), so that tests run from other build folders at the same
# time keep to servers of their own. The names stay few and fixed because
# JACK's registry holds eight servers and gives a dead server's entry back
# only to one of the same name.
server_names=(korvo-test-0 korvo-test-1 korvo-test-2 korvo-test-3)
export JACK_DEFAULT_SERVER=${server_names[0]}
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1

session_pids=()
jack_pid=""

# The bound of a wait for something that comes unless a process is stuck:
# only a fault reaches it, however busy the machine.
session_deadline=60

# jack_lsp that gives up: a server that is stuck answers nothing.
jack_ports() { timeout "$session_deadline" jack_lsp "$@" 2>/dev/null; }
server_answers() { timeout "$session_deadline" jack_lsp >/dev/null 2>&1; }

# Remembers a process started in the background, to end it on exit.
track() { session_pids+=("$1"); }

# Forgets a process that has ended, so that no later process given the same
# number is signalled.
untrack() {
    local kept=() p
    for p in "${session_pids[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
    session_pids=("${kept[@]}")
}

# Waits up to $2 seconds for process $1 to end; fails if it is still there.
wait_gone() {
    local pid=$1 tenths=$(($2 * 10)) i
    for ((i = 0; i <= tenths; i++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null
            untrack "$pid"
            return 0
        fi
        ((i < tenths)) && sleep 0.1
    done
    return 1
}

# Ends process $1: SIGTERM, up to $2 seconds (5 if not given), then SIGKILL.
# Fails if it took SIGKILL.
stop_pid() {
    local pid=$1 limit=${2:-5}
    kill -TERM "$pid" 2>/dev/null || { wait_gone "$pid" 0; return 0; }
    wait_gone "$pid" "$limit" && return 0
    kill -KILL "$pid" 2>/dev/null
    wait_gone "$pid" 5
    return 1
}

# The dummy server at 48 kHz with 1024-frame periods, its output in $1, with
# any further arguments as server options. With "--sync --timeout 10000" each
# period waits for every client (up to 10 s), so a busy machine slows the
# server's clock down rather than dropping periods, and what is recorded is
# what was played, to the frame.
start_jack() {
    local log=$1 name i socket
    shift
    for name in "${server_names[@]}"; do
        export JACK_DEFAULT_SERVER=$name
        # A server that answers, or one that is stuck, is someone else's.
        server_answers && continue
        jackd --no-realtime "$@" -n "$name" -d dummy -r 48000 -p 1024 >"$log" 2>&1 &
        jack_pid=$!
        track "$jack_pid"
        # The server is up once this very process listens on the name's
        # request socket; another that took the name first owns that socket
        # instead, and this one gives up and ends.
        socket=/dev/shm/jack_${name}_$(id -u)_0
        for ((i = 0; i < session_deadline * 5; i++)); do
            kill -0 "$jack_pid" 2>/dev/null || break
            if ss -xlpn 2>/dev/null | grep -F " $socket " | grep -F "pid=$jack_pid," >/dev/null; then
                server_answers && return 0
                break
            fi
            sleep 0.2
        done
        stop_pid "$jack_pid" 5
        grep -q "already active" "$log" && continue
        break
    done
    echo "the dummy JACK server did not start"
    cat "$log"
    return 1
}

# Waits up to $2 seconds for JACK port $1 (client:port), while process $3
# runs. A client registers its ports one by one: wait for the one needed. The
# bound only matters when the port never comes: give a generous one.
wait_for_port() {
    local i
    for ((i = 0; i < $2 * 5; i++)); do
        jack_ports | grep -xF "$1" >/dev/null && return 0
        kill -0 "$3" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# jalv as JACK client $1 (the exact name), its output in $2, given the rest of
# the arguments (the plug-in's URI, or a state to load with -l).
# Its standard input is a pipe that this shell holds open: close_jalv_input
# ends it, as the end of a user's input would. Sets jalv_pid.
start_jalv() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    local name=$1 log=$2
    shift 2
    jalv -x -n "$name" "$@" <"$fifo" >"$log" 2>&1 &
    jalv_pid=$!
    track "$jalv_pid"
    exec {jalv_input}>"$fifo"
    rm -f "$fifo"
}

close_jalv_input() { exec {jalv_input}>&-; }

# Asks the host $1 (a jalv) to quit, with SIGTERM, and fails (printing its
# log, $2) if it died of a signal while quitting. A host that is still there
# after 10 seconds is the JACK server's known hang on closing a client with
# this many ports: it is ended by force.
quit_host() {
    local pid=$1 log=$2 status i
    kill -TERM "$pid"
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid"
        wait "$pid" 2>/dev/null
        untrack "$pid"
        return 0
    fi
    wait "$pid"
    status=$?
    untrack "$pid"
    [ "$status" -lt 128 ] || { echo "jalv died of signal $((status - 128)) while quitting"; cat "$log"; return 1; }
}

# Clients first, the server last, each given a few seconds.
end_session() {
    local i
    [ -n "${jalv_input:-}" ] && { exec {jalv_input}>&- || true; } 2>/dev/null
    local pids=("${session_pids[@]}")
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        stop_pid "${pids[i]}" 5 || echo "process ${pids[i]} needed SIGKILL"
    done
}
trap end_session EXIT
trap 'exit 1' INT TERM
