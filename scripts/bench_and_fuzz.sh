#!/usr/bin/env bash
# Builds the benchmarks (build-bench/) and the fuzz targets (build-fuzz/, clang with the
# sanitizers) and runs each briefly, to show that they build and work; the figures of so short
# a run mean nothing. Needs libbenchmark-dev, clang and libclang-rt-14-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEROVAC_BENCH=ON \
  -DMEROVAC_GUI=OFF -DMEROVAC_TESTS=OFF
cmake --build build-bench -j "$jobs"
once=(--benchmark_min_time=0 --benchmark_repetitions=1)
build-bench/bench/filters_bench "${once[@]}"
build-bench/bench/report_bench "${once[@]}"
build-bench/bench/quality_bench "${once[@]}"
build-bench/bench/chain_bench --benchmarks-only "${once[@]}"
build-bench/bench/cli_bench --benchmarks-only --benchmark_filter='jobs:2/' "${once[@]}"
build-bench/bench/quality_bench "${once[@]}"
build-bench/bench/fibres_bench "${once[@]}"

CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEROVAC_FUZZ=ON \
  -DMEROVAC_SANITIZE=ON -DMEROVAC_GUI=OFF -DMEROVAC_TESTS=OFF
cmake --build build-fuzz -j "$jobs"
# The seeds stay as they are: each target works on a copy for five seconds.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in fuzz_bmp fuzz_ini fuzz_chain; do
  mkdir -p "$work/$target"
  cp fuzz/corpus/$target/* "$work/$target/"
  build-fuzz/fuzz/$target -max_total_time=5 -timeout=10 -malloc_limit_mb=512 \
    -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/$target"
done
# A picture file may take no more than its pixels need: a hostile header that asks for more
# shows as out-of-memory here.
mkdir -p "$work/fuzz_pictures"
cp fuzz/corpus/fuzz_pictures/* "$work/fuzz_pictures/"
build-fuzz/fuzz/fuzz_pictures -max_total_time=5 -timeout=10 -malloc_limit_mb=512 \
  -rss_limit_mb=1024 -artifact_prefix="$work/" "$work/fuzz_pictures"
