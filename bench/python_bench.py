"""merovac.measure_many against merovac-cli --jobs N over the same 200 paths of 1600 x 1200
fibre pictures, interleaved round by round, beside a control (a streaming copy) timed in the
same rounds. The goal: measure_many at least 0.9 x the command line's throughput.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py build/cli/merovac-cli [JOBS] [ROUNDS]
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "python", "tests"))
import merovac  # noqa: E402
from support import generated_folder  # noqa: E402  the tests' pictures, drawn with numpy


def seconds(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def main():
    cli = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else merovac._core.default_jobs()
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    with tempfile.TemporaryDirectory() as folder:
        # 20 pictures, each listed 10 times: 200 paths, read from the page cache alike by both.
        distinct = sorted(generated_folder(folder, count=20, seed=5, size=(1600, 1200)))
        paths = distinct * 10
        listing = os.path.join(folder, "list.txt")
        with open(listing, "w", encoding="utf-8") as f:
            f.write("\n".join(paths) + "\n")
        stream = np.ones(64 << 20, np.uint8)
        target = np.empty_like(stream)
        table = os.path.join(folder, "widths.csv")
        command = [cli, "--quiet", "--jobs", str(jobs), "--csv", table, "--files-from", listing]

        def run_cli():
            run = subprocess.run(command, capture_output=True, text=True)
            if run.returncode not in (0, 1):
                sys.exit(run.stderr)

        run_cli()  # warms the page cache
        figures = {"cli": [], "python": [], "control": []}
        for _ in range(rounds):
            figures["cli"].append(seconds(run_cli))
            figures["python"].append(seconds(lambda: merovac.measure_many(paths, jobs=jobs)))
            figures["control"].append(seconds(lambda: np.copyto(target, stream)))
        ratios = [c / p for c, p in zip(figures["cli"], figures["python"])]
        print(f"{len(paths)} pictures of 1600 x 1200, --jobs {jobs}, {rounds} rounds, interleaved")
        for name in ("cli", "python"):
            median = statistics.median(figures[name])
            print(f"  {name:8} {median:7.3f} s  {len(paths) / median:7.1f} pictures/s")
        print(f"  control  {statistics.median(figures['control']) * 1000:7.1f} ms a 64 MiB copy "
              f"(range {min(figures['control']) * 1000:.1f}..{max(figures['control']) * 1000:.1f})")
        print(f"  measure_many / cli throughput: {statistics.median(ratios):.3f} "
              f"(range {min(ratios):.3f}..{max(ratios):.3f}; goal at least 0.9)")


if __name__ == "__main__":
    main()
