#!/usr/bin/env bash
# Tests ratemill-cli's shards the way the README runs them beyond one
# machine, on this machine alone:
#  1. a one-node Slurm cluster (munged, slurmctld, slurmd, configured in a
#     temporary folder) runs scripts/ratemill-array.sbatch as an array job of
#     three shards over a folder tree;
#  2. GNU parallel runs the same three shards with the local host as its only
#     ssh login (":").
# Each time, every source must have been converted exactly once, and the
# shards' reports together must name every source. The converter is the
# test stand-in, copied as ssrc.exe beside a copy of ratemill-cli.
# Needs root for the daemons; installs slurm-wlm and munge when missing.
# Usage: bash scripts/test-cluster.sh [build folder]
set -euo pipefail

cd "$(dirname "$0")/.."
top=$(pwd)
build=$(realpath "${1:-build}")
for program in ratemill-cli ratemill_test_converter; do
  if [[ ! -x $build/$program ]]; then
    echo "test-cluster: $build/$program is missing; build it first" >&2
    exit 1
  fi
done

needed=(slurm-wlm munge parallel sox)
missing=()
for package in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}" ||
    { $sudo apt-get update && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"; }
fi

work=$(mktemp -d /tmp/ratemill-cluster.XXXXXX)
# The daemons and the jobs reach their files through it.
chmod 755 "$work"
daemons=()
cleanup() {
  # Only the daemons started here, by their process ids.
  local pid
  for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${daemons[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    if ((SECONDS >= end)); then return 1; fi
    sleep 0.2
  done
}

fail() {
  echo "test-cluster: FAILED: $*" >&2
  exit 1
}

# The program folder: a copy of ratemill-cli with the stand-in as its
# converter, first on the search path as an installed ratemill-cli would be.
mkdir -p "$work/bin"
cp "$build/ratemill-cli" "$work/bin/ratemill-cli"
cp "$build/ratemill_test_converter" "$work/bin/ssrc.exe"
export PATH=$work/bin:$PATH

# A folder tree of twelve sources.
sources=$work/music
mkdir -p "$sources/a/b" "$sources/c"
# Long enough (0.25 s) to go to the converter as it is: a shorter source
# would reach it as a padded hidden copy.
sox -q -n -r 44100 -c 2 -b 16 "$work/one.wav" synth 0.25 sine 440
for name in 1 2 3 a/4 a/5 a/b/6 a/b/7 c/8 c/9 c/10 11 12; do cp "$work/one.wav" "$sources/$name.wav"; done
find "$sources" -name '*.wav' | sort > "$work/all.txt"

# Checks one way of running the shards: the stand-in's call list ($1) names
# every source once, every output is there, and the reports in $2 name every
# source once.
check_run() {
  local calls=$1 reports=$2 outputs=$3 label=$4
  [[ -f $calls ]] || fail "$label: no converter ran"
  awk '{print $3}' "$calls" | sort > "$work/converted.txt"
  if ! cmp -s "$work/converted.txt" "$work/all.txt"; then
    diff "$work/all.txt" "$work/converted.txt" >&2 || true
    fail "$label: not every source was converted exactly once"
  fi
  cat "$reports"/shard-*.jsonl | sed -n 's/.*"source":"\([^"]*\)".*/\1/p' | sort > "$work/reported.txt"
  if ! cmp -s "$work/reported.txt" "$work/all.txt"; then
    diff "$work/all.txt" "$work/reported.txt" >&2 || true
    fail "$label: the shards' reports do not name every source once"
  fi
  local count
  count=$(find "$outputs" -name '*_48-24.wav' | wc -l)
  ((count == $(wc -l < "$work/all.txt"))) || fail "$label: $count outputs"
  [[ $(grep -c '"state":"converted"' "$reports"/shard-*.jsonl | awk -F: '{s += $2} END {print s}') -eq \
     $(wc -l < "$work/all.txt") ]] || fail "$label: not every record says converted"
  echo "test-cluster: $label: $(wc -l < "$work/all.txt") files, each converted once, all in the reports"
}

# --- Slurm ------------------------------------------------------------------
host=$(hostname -s)
mkdir -p "$work/slurm/state" "$work/slurm/spool" "$work/slurm/logs"
mungekey --create --force --keyfile "$work/munge.key" >/dev/null 2>&1 ||
  dd if=/dev/urandom of="$work/munge.key" bs=1024 count=1 status=none
chmod 600 "$work/munge.key"
munged --foreground --force --key-file="$work/munge.key" --socket="$work/munge.socket" \
  --pid-file="$work/munged.pid" --seed-file="$work/munge.seed" --log-file="$work/munged.log" \
  > "$work/munged.out" 2>&1 &
daemons+=($!)
wait_for 10 test -S "$work/munge.socket" || fail "munged did not start: $(cat "$work/munged.out" 2>/dev/null)"

export SLURM_CONF=$work/slurm/slurm.conf
cat > "$SLURM_CONF" <<CONF
ClusterName=ratemilltest
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
SlurmctldPort=16817
SlurmdPort=16818
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
StateSaveLocation=$work/slurm/state
SlurmdSpoolDir=$work/slurm/spool
SlurmctldPidFile=$work/slurm/slurmctld.pid
SlurmdPidFile=$work/slurm/slurmd.pid
SlurmctldLogFile=$work/slurm/slurmctld.log
SlurmdLogFile=$work/slurm/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=10 State=UP
CONF

slurmctld -D -i -f "$SLURM_CONF" > "$work/slurm/slurmctld.out" 2>&1 &
daemons+=($!)
slurmd -D -f "$SLURM_CONF" > "$work/slurm/slurmd.out" 2>&1 &
daemons+=($!)
node_idle() { [[ $(sinfo -h -n "$host" -o %T 2>/dev/null) == idle* ]]; }
wait_for 30 node_idle ||
  fail "the Slurm node did not come up: $(tail -5 "$work/slurm/slurmctld.log" "$work/slurm/slurmd.log" 2>/dev/null)"

export RATEMILL_TC_TIMES=$work/slurm-calls.txt
export RATEMILL_IN=$sources RATEMILL_OUT=$work/slurm-out RATEMILL_REPORTS=$work/slurm-reports
export RATEMILL_OPTIONS="--rate 48000 --bits 24"
job=$(sbatch --parsable --array=1-3 --chdir="$work/slurm/logs" "$top/scripts/ratemill-array.sbatch")
job_gone() { [[ -z $(squeue -h -j "$job" 2>/dev/null) ]]; }
wait_for 60 job_gone || fail "the array job $job did not end within 60 s"
for k in 1 2 3; do
  [[ -f $work/slurm-reports/shard-$k.jsonl ]] ||
    fail "shard $k left no report: $(cat "$work/slurm/logs"/ratemill-*-"$k".log 2>/dev/null)"
done
check_run "$work/slurm-calls.txt" "$work/slurm-reports" "$work/slurm-out" "Slurm array of 3"

# --- GNU parallel -----------------------------------------------------------
export RATEMILL_TC_TIMES=$work/parallel-calls.txt
out=$work/parallel-out
reports=$work/parallel-reports
mkdir -p "$reports"
N=3
# As in the README, with this machine as the only login.
timeout 120 parallel -j1 --sshlogin : ratemill-cli --rate 48000 --bits 24 --output "$out" \
  --report "$reports"/shard-{}.jsonl --shard {}/$N "$sources" ::: $(seq $N) > "$work/parallel.log" 2>&1 ||
  fail "GNU parallel's shards did not all succeed: $(cat "$work/parallel.log")"
check_run "$work/parallel-calls.txt" "$reports" "$out" "GNU parallel with 3 shards"
