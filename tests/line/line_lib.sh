# Helpers of the line cases, sourced by each case.sh after run_case.sh has
# made the work directory: the simulated store's mailbox of the user, the
# sample scripts and modem profile, and the figures of simnet's report.
DORN_LINE_SCRIPTS=$SESSION_SOURCE/comm/lower/scripts

# The user's mailbox in the simulated store.
line_store_users() {
  printf '%s | %s\n' "$SESSION_ADDRESS" "$SESSION_MS_PASSWORD" > "$SESSION_WORK/line-users.txt"
}

# The line settings of a modem: the sample scripts in the work directory,
# the modem strings of the sample Hayes profile in quorvat.ini (as the
# client's modem settings write them), and a service profile with the
# operator's number.
line_modem_profile() {
  cp "$DORN_LINE_SCRIPTS/connect.scr" "$DORN_LINE_SCRIPTS/disconnect.scr" "$SESSION_WORK/"
  printf '[Communication]\r\nPAD_TLF=5551234\r\n' > "$SESSION_WORK/simop.prf"
  local kv
  while IFS= read -r kv; do
    session_profile "$kv"
  done < <(sed -n 's/\r$//; /^MODEM_[A-Z_]*=/p' "$DORN_LINE_SCRIPTS/hayes.mod")
  session_profile Connect1=connect.scr Disconnect1=disconnect.scr ServiceProfile=simop
}

# line_net_start ARGS: simnet with the user's mailbox.
line_net_start() {
  session_net_start --store "$SESSION_WORK/line-users.txt" "$@"
}

# line_net_stop: stops simnet; checks that it saw no protocol error.
line_net_stop() {
  local rc=0
  session_net_stop || rc=$?
  check "simnet saw no protocol error" test "$rc" -eq 0
  grep '^protocol error' "$SESSION_WORK/net.out" | head -5 || true
}

# figure NAME: one figure of simnet's report ("dials 3" -> 3).
figure() {
  sed -n "s/.*[ ,]$1 \([0-9]*\).*/\1/p; s/^$1 \([0-9]*\).*/\1/p" "$SESSION_WORK/net.out" | head -1
}

# Lines of dorn's log with module:number and TEXT in them.
log_count() {  # MODULE:NUMBER TEXT
  grep -c "$1 .*$2" "$SESSION_WORK/dorn.log" 2>/dev/null || true
}

# line_seed: the seed of this run's data and faults, DORN_LINE_SEED or a
# new one; printed either way, so that a failing run can be replayed.
line_seed() {
  local seed=${DORN_LINE_SEED:-$(( (RANDOM << 15 | RANDOM) + 1 ))}
  echo "seed $seed (DORN_LINE_SEED=$seed replays this run)" >&2
  printf '%s\n' "$seed"
}

# line_payload BYTES SEED: BYTES octets of pseudo-random data from SEED.
line_payload() {
  python3 -c 'import random, sys
sys.stdout.buffer.write(random.Random(int(sys.argv[1])).randbytes(int(sys.argv[2])))' "$2" "$1"
}

# The seconds since the epoch, with fractions.
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

# line_dorn CMD RSP: one run of dorn for the user, with a log of its own.
line_dorn() {
  rm -f "$SESSION_WORK/dorn.log" "$SESSION_WORK/dorn.bak"
  session_dorn "$1" "$2" anna
}
