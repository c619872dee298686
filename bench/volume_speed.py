#!/usr/bin/python3
"""bench/volume_speed.py [--size N] [--repetitions R] [--energy] [--json]: the
Python module's shell profile of an N^3 float32 volume (fv.radial_profile(a,
dims=3)) beside the same work written in NumPy the usual way (np.fft.rfftn,
the shells by np.bincount, the half spectrum's interior planes counted
twice), and with --energy the energy spectrum of (u, v, w) (fv.energy_spectrum)
beside NumPy's (three rfftn, the part along the wave vector, bincount) instead
(each in a process of its own: the module keeps its plans and buffers). Each
result is checked against the other (the same shells and cells, means to
1e-6) before its time counts. Prints the medians and the ratio ours / NumPy;
--json one object a line for bench/compare. Needs the module on PYTHONPATH
(<build>/python)."""
import argparse
import json
import statistics
import time

import numpy as np

import fieldviewer as fv


def half_weights(w):
    """How many elements each plane k of a half spectrum stands for."""
    weights = np.full(w // 2 + 1, 2.0)
    weights[0] = 1.0
    if w % 2 == 0:
        weights[-1] = 1.0
    return weights


def shells(shape):
    d, h, w = shape
    n = max(shape)
    fz = np.fft.fftfreq(d)[:, None, None]
    fy = np.fft.fftfreq(h)[None, :, None]
    fx = np.fft.rfftfreq(w)[None, None, :]
    return np.floor(np.sqrt((fx * fx + fy * fy) + fz * fz) * n + 0.5).astype(np.int64).ravel()


def numpy_shell_profile(a):
    power = np.abs(np.fft.rfftn(a)) ** 2 / a.size
    b = shells(a.shape)
    weights = np.broadcast_to(half_weights(a.shape[2]), power.shape).ravel()
    power = power.ravel()
    counts = np.bincount(b, weights=weights)
    held = counts > 0
    mean = np.bincount(b, weights=power * weights)[held] / counts[held]
    square = np.bincount(b, weights=power * power * weights)[held] / counts[held]
    with np.errstate(divide="ignore", invalid="ignore"):
        anisotropy = 10 * np.log10((square - mean ** 2) / mean ** 2)
    return counts[held], mean, anisotropy


def numpy_energy_spectrum(u, v, w):
    d, h, width = u.shape
    cells = u.size
    spectra = [np.fft.rfftn(c) / cells for c in (u, v, w)]
    def waves(f, n):
        # the derivative's: a Nyquist element's sign is not defined, so 0
        if n % 2 == 0:
            f = f.copy()
            f[n // 2] = 0.0
        return f

    kz = waves(np.fft.fftfreq(d), d)[:, None, None]
    ky = waves(np.fft.fftfreq(h), h)[None, :, None]
    kx = waves(np.fft.rfftfreq(width), width)[None, None, :]
    energy = 0.5 * sum(np.abs(s) ** 2 for s in spectra)
    along = kx * spectra[0] + ky * spectra[1] + kz * spectra[2]
    k2 = (kx * kx + ky * ky) + kz * kz
    with np.errstate(divide="ignore", invalid="ignore"):
        compressive = np.where(k2 > 0, 0.5 * np.abs(along) ** 2 / k2, 0.0)
    weights = np.broadcast_to(half_weights(width), energy.shape).ravel()
    b = shells(u.shape)
    counts = np.bincount(b, weights=weights)
    held = counts > 0
    total = np.bincount(b, weights=energy.ravel() * weights)[held]
    part = np.bincount(b, weights=compressive.ravel() * weights)[held]
    return counts[held], total, total - part, part


def median_time(work, repetitions):
    times, result = [], None
    for _ in range(repetitions):
        start = time.perf_counter()
        result = work()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


def close(ours, theirs, what):
    ours, theirs = np.asarray(ours, dtype=np.float64), np.asarray(theirs, dtype=np.float64)
    assert ours.shape == theirs.shape, what
    scale = np.abs(theirs).max()
    worst = np.abs(ours - theirs).max() / scale
    assert worst < 1e-6, "%s differs by %g" % (what, worst)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--size", type=int, default=512)
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--energy", action="store_true")
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    n = args.size
    rng = np.random.default_rng(0)
    rows = []
    if not args.energy:
        a = rng.standard_normal((n, n, n), dtype=np.float32)
        ours, profile = median_time(lambda: fv.radial_profile(a, dims=3), args.repetitions)
        theirs, (counts, mean, _) = median_time(lambda: numpy_shell_profile(a), args.repetitions)
        assert list(profile["cells"]) == [int(c) for c in counts], "shell cells differ"
        close(profile["mean_power"], mean, "shell means")
        rows.append(("shell profile %d^3" % n, ours, theirs))
    else:
        u, v, w = (rng.standard_normal((n, n, n), dtype=np.float32) for _ in range(3))
        ours, spectrum = median_time(lambda: fv.energy_spectrum(u, v, w), args.repetitions)
        theirs, (counts, energy, solenoidal, _) = median_time(
            lambda: numpy_energy_spectrum(u, v, w), args.repetitions)
        assert list(spectrum["cells"]) == [int(c) for c in counts], "energy cells differ"
        close(spectrum["energy"], energy, "energies")
        close(spectrum["solenoidal"], solenoidal, "solenoidal parts")
        rows.append(("energy spectrum %d^3" % n, ours, theirs))
    for what, ours, theirs in rows:
        if args.json:
            print(json.dumps({"what": what, "ours": ours, "theirs": theirs}))
        else:
            print("%-24s ours %8.3f s  numpy %8.3f s  ratio %.3f" % (what, ours, theirs,
                                                                  ours / theirs))


if __name__ == "__main__":
    main()
