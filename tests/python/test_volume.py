"""Volumes and vector fields against NumPy computations of the same formulas:
the shell profile (radial_profile(a, dims=3)) from np.fft.fftn and
np.bincount, the energy spectrum and its Helmholtz split written out here,
Parseval, divergence-free fields and gradients, the split fields adding back
to the field, and the inputs refused."""
import pickle

import numpy as np
import pytest

import fieldviewer as fv
from conftest import binned_profile, signed_frequencies, window_weights
from test_spectral import assert_profile as assert_plane_profile

ENERGY_KEYS = ["bin", "radius", "period", "cells", "energy", "solenoidal", "compressive"]
VOLUMES = [(3, 5, 6), (5, 4, 7), (1, 6, 4), (8, 3, 2), (4, 4, 4)]


def lopsided_volume(depth, height, width, seed=0):
    """Noise on slopes of a different size along each axis."""
    rng = np.random.default_rng(seed)
    z, y, x = np.mgrid[0:depth, 0:height, 0:width]
    return (0.3 * x / width - 0.5 * y / height + 0.7 * z / depth +
            rng.standard_normal((depth, height, width))).astype(np.float32)


def frequencies(shape, cell):
    """(fz, fy, fx) of every element of np.fft.fftn's layout, cycles per unit
    length for cells of size cell = (dx, dy, dz)."""
    depth, height, width = shape
    fx = signed_frequencies(width) / (width * cell[0])
    fy = signed_frequencies(height) / (height * cell[1])
    fz = signed_frequencies(depth) / (depth * cell[2])
    return np.meshgrid(fz, fy, fx, indexing="ij")


def shells(shape, cell):
    """The shell of every element: floor(|f| L + 0.5), L the longest side."""
    depth, height, width = shape
    fz, fy, fx = frequencies(shape, cell)
    longest = max(width * cell[0], height * cell[1], depth * cell[2])
    return np.floor(np.sqrt(fx ** 2 + fy ** 2 + fz ** 2) * longest + 0.5).astype(np.int64), longest


def reference_shell_profile(volume):
    power = np.abs(np.fft.fftn(volume.astype(np.float64))) ** 2 / volume.size
    bins, n = shells(volume.shape, (1, 1, 1))
    return binned_profile(power, bins, n)


def assert_profile(got, want):
    assert_plane_profile(got, want, want["mean_power"].max())


@pytest.mark.parametrize("shape", VOLUMES)
def test_shell_profile_matches_bincount_of_fftn_in_every_layout(shape):
    volume = lopsided_volume(*shape, seed=1)
    want = reference_shell_profile(volume)
    big = np.zeros((shape[0] * 2, shape[1], shape[2] * 3), np.float32)
    big[::2, :, ::3] = volume
    for name, given in [("float32 C", volume), ("float64", volume.astype(np.float64)),
                        ("Fortran", np.asfortranarray(volume)), ("strided", big[::2, :, ::3]),
                        ("reversed", volume[::-1, ::-1, ::-1].copy()[::-1, ::-1, ::-1])]:
        assert_profile(fv.radial_profile(given, dims=3), want), name
    assert fv.radial_profile(volume, dims=3)["cells"].sum() == volume.size


@pytest.mark.parametrize("window", ["hann", "blackman", "tukey:0.3", "kaiser:5"])
def test_shell_profile_under_a_window(window):
    volume = lopsided_volume(5, 6, 7, seed=2)
    f = volume.astype(np.float64)
    depth, height, width = volume.shape
    weighted = ((f - f.mean()) * window_weights(window, depth)[:, None, None] *
                window_weights(window, height)[None, :, None] *
                window_weights(window, width)[None, None, :])
    assert_profile(fv.radial_profile(volume, window=window, dims=3),
                   reference_shell_profile(weighted))


def moisan_3d(a):
    """The periodic part of the 3-D decomposition, in NumPy."""
    a = a.astype(np.float64)
    v = np.zeros_like(a)
    for axis in range(3):
        first = [slice(None)] * 3
        last = [slice(None)] * 3
        first[axis], last[axis] = 0, -1
        jump = a[tuple(last)] - a[tuple(first)]
        v[tuple(first)] += jump
        v[tuple(last)] -= jump
    fz, fy, fx = np.meshgrid(*[np.arange(n) / n for n in a.shape], indexing="ij")
    denominator = 2 * np.cos(2 * np.pi * fx) + 2 * np.cos(2 * np.pi * fy) + \
        2 * np.cos(2 * np.pi * fz) - 6
    denominator[0, 0, 0] = 1
    s_hat = np.fft.fftn(v) / denominator
    s_hat[0, 0, 0] = 0
    return a - np.real(np.fft.ifftn(s_hat))


@pytest.mark.parametrize("shape", [(5, 6, 7), (4, 3, 8), (1, 5, 6)])
def test_shell_profile_of_the_periodic_part(shape):
    volume = lopsided_volume(*shape, seed=3)
    assert_profile(fv.radial_profile(volume, periodic_smooth=True, dims=3),
                   reference_shell_profile(moisan_3d(volume)))


def wave_vectors(shape, cell):
    """The derivative's wave vector (kz, ky, kx): 2 pi f, 0 at Nyquist."""
    depth, height, width = shape
    out = []
    for n, size in ((depth, cell[2]), (height, cell[1]), (width, cell[0])):
        u = signed_frequencies(n).astype(np.float64)
        u[np.arange(n) * 2 == n] = 0
        out.append(2 * np.pi * u / (n * size))
    return np.meshgrid(*out, indexing="ij")


def split_spectra(components, cell):
    """The DFTs of the components and their compressive parts, (k . U) k / |k|^2."""
    spectra = [np.fft.fftn(c.astype(np.float64)) for c in components]
    kz, ky, kx = wave_vectors(components[0].shape, cell)
    k = [kx, ky, kz][:len(components)]
    square = sum(ki ** 2 for ki in k)
    along = sum(ki * ui for ki, ui in zip(k, spectra))
    with np.errstate(divide="ignore", invalid="ignore"):
        compressive = [np.where(square > 0, along * ki / square, 0) for ki in k]
    return spectra, compressive


def reference_energy(components, cell):
    volumes = [c if c.ndim == 3 else c[None, :, :] for c in components]
    full = tuple(cell) + (1.0,) * (3 - len(cell))
    spectra, compressive = split_spectra(volumes, full)
    m2 = float(volumes[0].size) ** 2
    energy = sum(0.5 * np.abs(u) ** 2 for u in spectra) / m2
    along = sum(0.5 * np.abs(c) ** 2 for c in compressive) / m2
    solenoidal = sum(0.5 * np.abs(u - c) ** 2 for u, c in zip(spectra, compressive)) / m2
    bins, longest = shells(volumes[0].shape, full)
    bins = bins.ravel()
    counts = np.bincount(bins)
    held = np.nonzero(counts)[0]
    total = {name: np.bincount(bins, weights=values.ravel())[held]
             for name, values in [("energy", energy), ("solenoidal", solenoidal),
                                  ("compressive", along)]}
    return dict(bin=held, radius=held / longest,
                period=np.where(held == 0, np.inf, longest / np.maximum(held, 1)),
                cells=counts[held], **total)


def assert_energies(got, want):
    assert list(got.keys()) == ENERGY_KEYS
    np.testing.assert_array_equal(got["bin"], want["bin"])
    np.testing.assert_array_equal(got["cells"], want["cells"])
    np.testing.assert_allclose(got["radius"], want["radius"], rtol=1e-15)
    np.testing.assert_allclose(got["period"], want["period"], rtol=1e-15)
    scale = want["energy"].sum()
    for key in ("energy", "solenoidal", "compressive"):
        np.testing.assert_allclose(got[key], want[key], rtol=1e-9, atol=1e-13 * scale), key


FIELDS = [((6, 5), 1.0), ((7, 4), (1.0, 2.5)), ((3, 5, 6), 1.0), ((5, 4, 7), (0.5, 1.0, 2.0)),
          ((1, 4, 6), 2.0), ((4, 3, 2), (1.0, 3.0, 0.25))]


@pytest.mark.parametrize("shape,cell", FIELDS)
def test_energy_spectrum_matches_the_split_of_fftn(shape, cell):
    count = len(shape)
    components = [lopsided_volume(*((1,) * (3 - count) + shape), seed=10 + i).reshape(shape)
                  for i in range(count)]
    cells = cell if isinstance(cell, tuple) else (cell,) * count
    got = fv.energy_spectrum(*components, cell_size=cell)
    assert_energies(got, reference_energy(components, cells))
    # Parseval: the shells add up to half the mean squared speed
    kinetic = 0.5 * sum(np.mean(c.astype(np.float64) ** 2) for c in components)
    assert got["energy"].sum() == pytest.approx(kinetic, rel=1e-12)
    np.testing.assert_allclose(got["solenoidal"] + got["compressive"], got["energy"],
                               rtol=1e-12, atol=1e-15 * kinetic)


def test_a_divergence_free_field_is_wholly_solenoidal():
    # each component a function of the other axes only: k . U = 0
    rng = np.random.default_rng(20)
    d, h, w = 5, 6, 7
    u = np.broadcast_to(rng.standard_normal((d, h, 1)), (d, h, w))
    v = np.broadcast_to(rng.standard_normal((d, 1, w)), (d, h, w))
    ww = np.broadcast_to(rng.standard_normal((1, h, w)), (d, h, w))
    got = fv.energy_spectrum(u, v, ww)
    assert got["compressive"].sum() < 1e-14 * got["energy"].sum()
    solenoidal, compressive = fv.helmholtz(u, v, ww)
    for given, s, c in zip((u, v, ww), solenoidal, compressive):
        np.testing.assert_allclose(s, given.astype(np.float32), atol=1e-12)
        assert np.abs(c).max() < 1e-12
    # the plane's shear flow u = sin(2 pi y / H), v = sin(2 pi x / W)
    y, x = np.mgrid[0:9, 0:10]
    plane = (np.sin(2 * np.pi * y / 9), np.sin(2 * np.pi * x / 10))
    got = fv.energy_spectrum(*plane)
    assert got["compressive"].sum() < 1e-14 and got["solenoidal"].sum() == pytest.approx(0.5)


def test_a_gradient_is_wholly_compressive_along_the_array_axes():
    d, h, w = 6, 7, 8
    z, y, x = np.mgrid[0:d, 0:h, 0:w]
    cell = (0.5, 2.0, 1.5)  # dx, dy, dz
    # phi = cos(2 pi (x / W + 2 y / H - z / D) + 0.3), differentiated analytically
    kx, ky, kz = 2 * np.pi / (w * cell[0]), 4 * np.pi / (h * cell[1]), -2 * np.pi / (d * cell[2])
    phase = kx * x * cell[0] + ky * y * cell[1] + kz * z * cell[2] + 0.3
    gradient = [-k * np.sin(phase) for k in (kx, ky, kz)]
    got = fv.energy_spectrum(*gradient, cell_size=cell)
    assert got["solenoidal"].sum() < 1e-12 * got["energy"].sum()
    solenoidal, compressive = fv.helmholtz(*gradient, cell_size=cell)
    for given, s, c in zip(gradient, solenoidal, compressive):
        assert np.abs(s).max() < 1e-5
        np.testing.assert_allclose(c, given.astype(np.float32), atol=1e-5)
    # np.gradient of a smooth potential, u along the last axis and v along
    # the rows: nearly all compressive; swapped, it would not be
    yy, xx = np.mgrid[0:32, 0:40]
    phi = np.exp(-((xx - 15.0) ** 2 / 40 + (yy - 20.0) ** 2 / 25))
    u, v = np.gradient(phi, axis=-1), np.gradient(phi, axis=-2)
    along = fv.energy_spectrum(u, v)
    assert along["compressive"].sum() > 0.99 * along["energy"].sum()
    swapped = fv.energy_spectrum(v, u)
    assert swapped["compressive"].sum() < 0.9 * swapped["energy"].sum()


@pytest.mark.parametrize("shape,cell", FIELDS)
def test_the_split_fields_add_up_and_have_no_divergence_or_curl_left(shape, cell):
    count = len(shape)
    components = [lopsided_volume(*((1,) * (3 - count) + shape), seed=30 + i).reshape(shape)
                  for i in range(count)]
    solenoidal, compressive = fv.helmholtz(*components, cell_size=cell)
    assert len(solenoidal) == len(compressive) == count
    for given, s, c in zip(components, solenoidal, compressive):
        assert s.shape == c.shape == shape and s.dtype == c.dtype == np.float64
        np.testing.assert_allclose(s + c, given, atol=1e-12)
    cells = cell if isinstance(cell, tuple) else (cell,) * count
    full = tuple(cells) + (1.0,) * (3 - count)
    volumes = [s if s.ndim == 3 else s[None, :, :] for s in solenoidal]
    kz, ky, kx = wave_vectors(volumes[0].shape, full)
    k = [kx, ky, kz][:count]
    divergence = sum(ki * np.fft.fftn(s) for ki, s in zip(k, volumes))
    assert np.abs(divergence).max() < 1e-10
    spectra = [np.fft.fftn(c if c.ndim == 3 else c[None, :, :]) for c in compressive]
    for a in range(count):
        for b in range(count):
            # d c_b / d x_a = d c_a / d x_b
            assert np.abs(k[a] * spectra[b] - k[b] * spectra[a]).max() < 1e-10


def test_the_new_functions_pickle_by_name():
    for function in (fv.energy_spectrum, fv.helmholtz):
        assert pickle.loads(pickle.dumps(function)) is function


plane = np.zeros((4, 5))
volume = np.zeros((3, 4, 5))


@pytest.mark.parametrize("call,error,words", [
    (lambda: fv.radial_profile(plane, dims=3), ValueError, "(D, H, W)"),
    (lambda: fv.radial_profile(volume, dims=4), ValueError, "dims must be 2"),
    (lambda: fv.radial_profile(np.zeros((2, 3, 4, 5)), dims=3), ValueError, "4 dimension(s)"),
    (lambda: fv.radial_profile(np.zeros((0, 4, 5)), dims=3), ValueError, "empty"),
    (lambda: fv.radial_profile(volume + 1j, dims=3), ValueError, "complex"),
    (lambda: fv.radial_profile(volume, window="square", dims=3), ValueError, "unknown window"),
    (lambda: fv.energy_spectrum(volume, volume), ValueError, "(H, W)"),
    (lambda: fv.energy_spectrum(plane, plane, plane), ValueError, "(D, H, W)"),
    (lambda: fv.energy_spectrum(plane, np.zeros((5, 4))), ValueError, "of one grid"),
    (lambda: fv.energy_spectrum(volume, volume, np.zeros((3, 4, 6))), ValueError, "w has"),
    (lambda: fv.energy_spectrum(plane, plane, cell_size=0), ValueError, "along x"),
    (lambda: fv.energy_spectrum(plane, plane, cell_size=(1, -1)), ValueError, "along y"),
    (lambda: fv.energy_spectrum(volume, volume, volume, cell_size=(1, 1, np.nan)), ValueError,
     "along z"),
    (lambda: fv.energy_spectrum(plane, plane, cell_size=(1, 1, 1)), ValueError, "(dx, dy)"),
    (lambda: fv.energy_spectrum(plane, plane, cell_size="1"), TypeError, "cell_size"),
    (lambda: fv.helmholtz(plane, "u"), ValueError, "v "),
    (lambda: fv.helmholtz(plane.astype(complex), plane), ValueError, "complex"),
    (lambda: fv.helmholtz(volume, volume, volume, cell_size=(1, 2)), ValueError,
     "(dx, dy, dz)"),
])
def test_inputs_that_make_no_volume_or_vector_field_are_refused(call, error, words):
    with pytest.raises(error) as raised:
        call()
    assert words in str(raised.value)
