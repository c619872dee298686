"""NumPy references for fieldspectrum and the MPI library: the shell profile,
the 2-D radial profile and the energy spectrum with its Helmholtz split,
written from their definitions with numpy's full FFT (np.fft.fftn), with no
half spectrum and no weights, independently of the libraries."""
import numpy as np


def signed_frequencies(n, size=1.0):
    """Element k of n stands for u = k (k <= n / 2) or k - n, at u / (n size)
    cycles per unit length: the division done as the libraries do it."""
    k = np.arange(n)
    u = np.where(k <= n // 2, k, k - n)
    return u.astype(np.float64) / (n * size)


def shells_of(shape, cell=(1.0, 1.0, 1.0)):
    """The shell of every element of a (D, H, W) spectrum: b = floor(r L +
    0.5), r the radius in cycles per unit length, L the longest side; with
    the radius, the period of each shell and L."""
    d, h, w = shape
    fz = signed_frequencies(d, cell[2])[:, None, None]
    fy = signed_frequencies(h, cell[1])[None, :, None]
    fx = signed_frequencies(w, cell[0])[None, None, :]
    longest = max(w * cell[0], h * cell[1], d * cell[2])
    # (fx^2 + fy^2) + fz^2, in the libraries' order, so that no element
    # whose radius falls on a shell's edge lands elsewhere by rounding
    q = (fx * fx + fy * fy) + fz * fz
    return np.floor(np.sqrt(q) * longest + 0.5).astype(np.int64), longest


def _bins_from(shells, longest, columns):
    """Rows (bin, radius, period, cells, *columns(mask)) for every shell
    that holds an element."""
    rows = []
    for b in np.unique(shells):
        mask = shells == b
        period = np.inf if b == 0 else longest / b
        rows.append((int(b), b / longest, period, int(mask.sum())) + tuple(columns(mask)))
    return rows


def _power_columns(power):
    def columns(mask):
        p = power[mask]
        mean = p.mean()
        variance = max(0.0, (p * p).mean() - mean * mean)
        if p.size > 1 and mean != 0 and variance > 1e-6 * mean * mean:
            anisotropy = 10 * np.log10(variance / (mean * mean))
        else:
            anisotropy = None
        return mean, anisotropy
    return columns


def shell_profile(volume, cell=(1.0, 1.0, 1.0)):
    """The shell profile of a (D, H, W) volume: rows (bin, radius, period,
    cells, mean_power, anisotropy_db or None), mean power |F|^2 / M."""
    a = np.asarray(volume, dtype=np.float64)
    power = np.abs(np.fft.fftn(a)) ** 2 / a.size
    shells, longest = shells_of(a.shape, cell)
    return _bins_from(shells, longest, _power_columns(power))


def radial_profile(field):
    """The 2-D radial profile of an (H, W) field: bin floor(r N + 0.5), N =
    max(W, H), r = |(u / W, v / H)|; rows as shell_profile's."""
    a = np.asarray(field, dtype=np.float64)
    h, w = a.shape
    power = np.abs(np.fft.fft2(a)) ** 2 / a.size
    fy = signed_frequencies(h)[:, None]
    fx = signed_frequencies(w)[None, :]
    n = max(w, h)
    shells = np.floor(np.sqrt(fx * fx + fy * fy) * n + 0.5).astype(np.int64)
    return _bins_from(shells, n, _power_columns(power))


def derivative_waves(n, size=1.0):
    """2 pi times the derivative's frequency of each element: the Nyquist
    element's (k = n / 2 of an even n) is 0, its sign not being defined."""
    f = signed_frequencies(n, size)
    if n % 2 == 0:
        f[n // 2] = 0.0
    return 2 * np.pi * f


def energy_spectrum(components, cell=(1.0, 1.0, 1.0)):
    """The kinetic energy spectrum of (u, v) on an (H, W) plane or (u, v, w)
    on a (D, H, W) volume, u along the last axis: rows (bin, radius, period,
    cells, energy, solenoidal, compressive), the energy of a shell
    sum 1/2 sum_i |U_i|^2 / M^2 over its elements, split along the wave
    vector k into (k . U) k / |k|^2 and the rest (all of it where k = 0)."""
    arrays = [np.asarray(c, dtype=np.float64) for c in components]
    if len(arrays) == 2:
        arrays = [a[None, :, :] for a in arrays]
    d, h, w = arrays[0].shape
    m = arrays[0].size
    spectra = [np.fft.fftn(a) for a in arrays]
    k = np.broadcast_arrays(derivative_waves(w, cell[0])[None, None, :],
                            derivative_waves(h, cell[1])[None, :, None],
                            derivative_waves(d, cell[2])[:, None, None])[: len(arrays)]
    square = sum(ki * ki for ki in k)
    along = sum(ki * ui for ki, ui in zip(k, spectra))
    safe = np.where(square > 0, square, 1.0)
    compressive = [np.where(square > 0, along * ki / safe, 0) for ki in k]
    solenoidal = [ui - ci for ui, ci in zip(spectra, compressive)]

    def energy(parts):
        return 0.5 * sum(np.abs(p) ** 2 for p in parts) / (m * m)

    e, s, c = energy(spectra), energy(solenoidal), energy(compressive)
    if len(components) == 2:
        n = max(w, h)
        fy = signed_frequencies(h)[None, :, None]
        fx = signed_frequencies(w)[None, None, :]
        shells = np.floor(np.sqrt(fx * fx + fy * fy) * n + 0.5).astype(np.int64)
        shells = np.broadcast_to(shells, e.shape)
        longest = n
    else:
        shells, longest = shells_of((d, h, w), cell)
    return _bins_from(shells, longest, lambda mask: (e[mask].sum(), s[mask].sum(), c[mask].sum()))
