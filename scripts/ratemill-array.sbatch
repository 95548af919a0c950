#!/bin/bash
# A Slurm job array that converts a folder tree with ratemill-cli, one share
# of the files per array task. Submit it with as many tasks as shares:
#
#   sbatch --array=1-3 scripts/ratemill-array.sbatch
#
# Every task sees the same files (a shared file system), sorts them the same
# way and converts its own share (--shard K/N, K from SLURM_ARRAY_TASK_ID, N
# from the array's size), so the shares never overlap and together cover the
# tree. Each task writes its own report; together they name every file.
#
# What to convert and how, from the environment (sbatch passes it on):
#   RATEMILL_IN       the folder tree of sources (required)
#   RATEMILL_OUT      the output folder (required)
#   RATEMILL_REPORTS  the folder of the reports (default: RATEMILL_OUT)
#   RATEMILL_OPTIONS  further options, such as "--rate 48000 --bits 24"
#   RATEMILL_CLI      the program (default: ratemill-cli on the search path)
#SBATCH --job-name=ratemill
#SBATCH --output=ratemill-%A-%a.log
#SBATCH --cpus-per-task=1
set -euo pipefail
: "${RATEMILL_IN:?the folder tree of sources}" "${RATEMILL_OUT:?the output folder}"
reports=${RATEMILL_REPORTS:-$RATEMILL_OUT}
mkdir -p "$reports"
# shellcheck disable=SC2086  # the options are words of their own
exec "${RATEMILL_CLI:-ratemill-cli}" ${RATEMILL_OPTIONS:-} -j "${SLURM_CPUS_PER_TASK:-1}" \
  --output "$RATEMILL_OUT" --report "$reports/shard-$SLURM_ARRAY_TASK_ID.jsonl" \
  --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" "$RATEMILL_IN"
