#!/usr/bin/python3
"""bench/python_speed.py [--sizes 1024,4096] [--repetitions N] [--json]: times
fv.radial_profile and fv.periodic_smooth beside the same work written in
NumPy the usual way (np.fft.fft2, np.bincount; Moisan's decomposition with
fft2 and ifft2), in one run on the same float32 arrays. Prints the median of
each and the ratio ours / NumPy (lower is better); --json prints one object
per line for bench/compare. Needs the module on PYTHONPATH (<build>/python).
"""
import argparse
import json
import statistics
import time

import numpy as np

import fieldviewer as fv


def numpy_profile(a):
    h, w = a.shape
    n = max(w, h)
    power = np.abs(np.fft.fft2(a)) ** 2 / (w * h)
    r = np.sqrt(np.fft.fftfreq(w)[None, :] ** 2 + np.fft.fftfreq(h)[:, None] ** 2)
    bins = np.floor(r * n + 0.5).astype(np.int64).ravel()
    power = power.ravel()
    counts = np.bincount(bins)
    held = counts > 0
    mean = np.bincount(bins, weights=power)[held] / counts[held]
    var = np.bincount(bins, weights=power * power)[held] / counts[held] - mean ** 2
    with np.errstate(divide="ignore", invalid="ignore"):
        anisotropy = 10 * np.log10(var / mean ** 2)
    return {"bin": np.nonzero(held)[0], "cells": counts[held], "mean_power": mean,
            "anisotropy_db": anisotropy}


def numpy_periodic_smooth(a):
    a = a.astype(np.float64)
    h, w = a.shape
    v = np.zeros_like(a)
    v[0, :] = a[-1, :] - a[0, :]
    v[-1, :] = -v[0, :]
    v[:, 0] += a[:, -1] - a[:, 0]
    v[:, -1] += a[:, 0] - a[:, -1]
    q = np.arange(h)[:, None]
    r = np.arange(w)[None, :]
    d = 2 * np.cos(2 * np.pi * q / h) + 2 * np.cos(2 * np.pi * r / w) - 4
    d[0, 0] = 1
    s_hat = np.fft.fft2(v) / d
    s_hat[0, 0] = 0
    s = np.real(np.fft.ifft2(s_hat))
    return a - s, s


def median_seconds(work, a, repetitions):
    work(a)  # plans, first-touch of buffers
    times = []
    for _ in range(repetitions):
        start = time.perf_counter()
        work(a)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sizes", default="1024,4096")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    works = [("radial_profile", fv.radial_profile, numpy_profile),
             ("periodic_smooth", fv.periodic_smooth, numpy_periodic_smooth)]
    if not args.json:
        print("%-24s %12s %12s %8s" % ("work", "ours s", "numpy s", "ratio"))
    for side in [int(s) for s in args.sizes.split(",")]:
        a = np.random.default_rng(side).normal(size=(side, side)).astype(np.float32)
        for name, ours, theirs in works:
            ours_s = median_seconds(ours, a, args.repetitions)
            theirs_s = median_seconds(theirs, a, args.repetitions)
            what = "python %s %d^2" % (name, side)
            if args.json:
                print(json.dumps({"what": what, "ours": ours_s, "theirs": theirs_s}))
            else:
                print("%-24s %12.5f %12.5f %8.3f" % (what, ours_s, theirs_s, ours_s / theirs_s))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
