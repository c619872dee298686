#!/usr/bin/python3
"""make_turbulent_volume.py OUT.npy [W H D]: a synthetic turbulent-like
volume for the explorer's picture of a volume (docs/volume.png): a real
field of white noise whose power is made to fall as k^(-11/3), the spectrum of
Kolmogorov's inertial range (an energy spectrum E(k) ~ k^(-5/3)), written as a float32 (D, H, W) .npy. Seeded: the same
volume every time."""
import sys

import numpy as np


def turbulent_volume(w, h, d, seed=7):
    rng = np.random.default_rng(seed)
    kz = np.fft.fftfreq(d)[:, None, None] * d
    ky = np.fft.fftfreq(h)[None, :, None] * h
    kx = np.fft.rfftfreq(w)[None, None, :] * w
    k = np.sqrt(kx * kx + ky * ky + kz * kz)
    amplitude = np.where(k > 0, np.power(np.maximum(k, 1e-9), -11.0 / 6.0), 0.0)
    # white noise shaped in Fourier space: random phases and magnitudes,
    # and a real field whatever the sizes
    noise = rng.standard_normal((d, h, w))
    field = np.fft.irfftn(np.fft.rfftn(noise) * amplitude, s=(d, h, w))
    return (field / field.std()).astype(np.float32)


def main(argv):
    if len(argv) not in (2, 5):
        sys.exit(__doc__)
    w, h, d = (int(a) for a in argv[2:5]) if len(argv) == 5 else (96, 80, 64)
    np.save(argv[1], turbulent_volume(w, h, d))


if __name__ == "__main__":
    main(sys.argv)
