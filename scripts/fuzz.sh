#!/usr/bin/env bash
# The WAV chunk reader and writer under libFuzzer for a long run:
#   bash scripts/fuzz.sh [seconds]      (default 600)
# Builds the fuzz target and its seeds in build/ (configured as the README
# says), then fuzzes into build/wav_fuzz_corpus; a crash leaves its input
# as build/crash-* and ends the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
cmake --build build --target wav_fuzz wav_fuzz_seeds
mkdir -p build/wav_fuzz_corpus
build/wav_fuzz_seeds build/wav_fuzz_corpus
cd build
./wav_fuzz -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 wav_fuzz_corpus
