#!/usr/bin/python3
"""bench/fieldspectrum_times.py [--build DIR] [--size N] [--ranks 1,2,4] [--rounds R]
[--threads T]: times fieldspectrum --volume --profile of an N^3 float32 .npy
of noise (256 by default) under mpirun with each number of ranks, and alone,
against the one-machine shell profile of the same file (np.load, then the
Python module's radial_profile(a, dims=3): REAL_FFT_3D over every core and
shellProfile), and prints the medians of R rounds (5 by default).

  fieldspectrum  the whole process under mpirun: start, MPI_Init, the slabs
                 read, FFTW's MPI transform, the binning, the reduction,
                 the CSV written (T FFTW threads a rank, 1 by default)
  start          mpirun -np P fieldspectrum --help: what starting and ending
                 the ranks costs, in the row above too
  one machine    in one Python process, timed around np.load and
                 radial_profile alone (no interpreter start)

Each CSV is checked against the one-machine bins (the same shells and cells,
mean powers to 1e-9) before its time counts. Needs the build folder's
fieldspectrum and Python module (cmake --build DIR)."""
import argparse
import csv
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "mpi"))
import mpirun  # noqa: E402


def wall(command, cwd):
    start = time.perf_counter()
    status, out, err = mpirun.run(command[1:], ranks=command[0], cwd=cwd, deadline=600)
    seconds = time.perf_counter() - start
    if status != 0:
        sys.exit("%s failed (%d):\n%s%s" % (command, status, out, err))
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--size", type=int, default=256)
    parser.add_argument("--ranks", default="1,2,4")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--threads", type=int, default=1)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.join(build, "mpi", "fieldspectrum", "fieldspectrum")
    sys.path.insert(0, os.path.join(build, "python"))
    import numpy as np
    import fieldviewer as fv

    n = args.size
    with tempfile.TemporaryDirectory() as folder:
        np.save(os.path.join(folder, "v.npy"),
                np.random.default_rng(0).standard_normal((n, n, n)).astype(np.float32))
        one = []
        for _ in range(args.rounds):
            start = time.perf_counter()
            a = np.load(os.path.join(folder, "v.npy"))
            profile = fv.radial_profile(a, dims=3)
            one.append(time.perf_counter() - start)
            del a
        rows = [("one machine, every core", None, statistics.median(one))]
        runs = [(int(r), "mpirun -np %s" % r) for r in args.ranks.split(",")] + [(None, "alone")]
        for ranks, name in runs:
            command = [program, "--volume", "--threads", str(args.threads), "--profile", "p.csv",
                       "v.npy"]
            times, starts = [], []
            for _ in range(args.rounds):
                times.append(wall([ranks] + command, folder))
                starts.append(wall([ranks, program, "--help"], folder))
                with open(os.path.join(folder, "p.csv")) as f:
                    got = list(csv.DictReader(f))
                assert [int(r["cells"]) for r in got] == list(profile["cells"]), name
                worst = max(abs(float(r["mean_power"]) - p) / p
                            for r, p in zip(got, profile["mean_power"]) if p > 0)
                assert worst < 1e-9, "%s: mean power off by %g" % (name, worst)
            rows.append(("fieldspectrum, " + name, statistics.median(starts),
                         statistics.median(times)))
    print("%d^3 float32, %d round(s), load %.1f, %d FFTW thread(s) a rank" %
          (n, args.rounds, os.getloadavg()[0], args.threads))
    print("| run | start | whole |")
    print("|---|---|---|")
    for name, start, whole in rows:
        print("| %s | %s | %.3f s |" % (name, "-" if start is None else "%.3f s" % start, whole))


if __name__ == "__main__":
    main()
