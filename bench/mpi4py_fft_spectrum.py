#!/usr/bin/python3
"""bench/mpi4py_fft_spectrum.py VOLUME.npy OUT.csv: the shell profile of a
(D, H, W) float32 volume the way a user of mpi4py-fft would compute it,
under mpirun -np P: each rank reads its slab of planes from the file
(np.load with mmap_mode), mpi4py-fft's slab-decomposed real-to-complex
transform in double, the rank's elements put into their shells with
np.bincount (the half spectrum's interior planes of k counted twice), the
sums reduced to rank 0, which writes bin,cells,mean_power. bench/compare
times it beside fieldspectrum with the same ranks and checks the two CSVs
agree."""
import sys

import numpy as np
from mpi4py import MPI
from mpi4py_fft import PFFT, newDistArray


def main():
    path, out = sys.argv[1], sys.argv[2]
    comm = MPI.COMM_WORLD
    volume = np.load(path, mmap_mode="r")
    shape = volume.shape
    fft = PFFT(comm, shape, axes=(0, 1, 2), dtype=np.float64, slab=True)
    u = newDistArray(fft, False)
    u[:] = volume[tuple(slice(s, s + n) for s, n in zip(u.substart, u.shape))]
    spectrum = newDistArray(fft, True)
    fft.forward(u, spectrum, normalize=False)
    del u
    d, h, w = shape
    local = [np.arange(s, s + n) for s, n in zip(spectrum.substart, spectrum.shape)]
    fz = np.fft.fftfreq(d)[local[0]][:, None, None]
    fy = np.fft.fftfreq(h)[local[1]][None, :, None]
    fx = np.fft.rfftfreq(w)[local[2]][None, None, :]
    longest = max(shape)
    shells = np.floor(np.sqrt((fx * fx + fy * fy) + fz * fz) * longest + 0.5).astype(np.int64)
    weights = np.full(w // 2 + 1, 2.0)
    weights[0] = 1.0
    if w % 2 == 0:
        weights[-1] = 1.0
    weights = np.broadcast_to(weights[local[2]][None, None, :], shells.shape).ravel()
    power = (spectrum.real ** 2 + spectrum.imag ** 2).ravel() / volume.size
    count = int(np.floor(np.sqrt(3 * 0.25) * longest + 0.5)) + 1
    shells = shells.ravel()
    sums = np.bincount(shells, weights=power * weights, minlength=count)
    cells = np.bincount(shells, weights=weights, minlength=count)
    total = np.zeros_like(sums) if comm.rank == 0 else None
    every = np.zeros_like(cells) if comm.rank == 0 else None
    comm.Reduce(sums, total, op=MPI.SUM, root=0)
    comm.Reduce(cells, every, op=MPI.SUM, root=0)
    if comm.rank == 0:
        with open(out, "w") as f:
            f.write("bin,cells,mean_power\n")
            for b in np.nonzero(every)[0]:
                f.write("%d,%d,%.12g\n" % (b, every[b], total[b] / every[b]))


if __name__ == "__main__":
    main()
