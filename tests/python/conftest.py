"""Shared fixtures and the NumPy references the module's results are checked
against: every formula here is written from its definition, independently of
the libraries."""
import os

import numpy as np
import pytest


def lopsided(height, width, seed=0):
    """A non-square field with a slope, a bump off the centre and noise, so
    that flips, transposes and shifts all change it."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    bump = np.exp(-((x - 0.3 * width) ** 2 + (y - 0.7 * height) ** 2) / (0.02 * width * height))
    return (0.2 + 0.003 * x + 0.011 * y + 0.5 * bump + 0.05 * rng.standard_normal((height, width)))


SIZES = [(37, 50), (48, 31), (17, 17), (20, 64)]


def layouts(a):
    """The same cells in the layouts and dtypes a caller may hand over:
    (name, array, the float32 C array the module should see)."""
    exact = a.astype(np.float32)
    big = np.zeros((a.shape[0] * 2, a.shape[1] * 3), np.float32)
    big[::2, ::3] = exact
    scaled = np.round(a * 1000).clip(0, 65535).astype(np.uint16)
    return [
        ("float32 C", exact, exact),
        ("float64 C", a.astype(np.float64), exact),
        ("Fortran", np.asfortranarray(exact), exact),
        ("strided view", big[::2, ::3], exact),
        ("reversed view", exact[::-1, ::-1].copy()[::-1, ::-1], exact),
        ("big-endian", exact.astype(">f4"), exact),
        ("uint16", scaled, scaled.astype(np.float32)),
    ]


def signed_frequencies(n):
    """Signed DFT frequency of every element, in cycles per n cells."""
    k = np.arange(n)
    return np.where(k <= n // 2, k, k - n)


def frequency_radius(height, width):
    """sqrt((u / W)^2 + (v / H)^2) of every element of np.fft.fft2's layout."""
    fu = signed_frequencies(width) / width
    fv = signed_frequencies(height) / height
    return np.sqrt(fu[None, :] ** 2 + fv[:, None] ** 2)


def reference_profile(spectrum):
    """The radial profile of a full complex spectrum, by np.bincount."""
    height, width = spectrum.shape
    n = max(width, height)
    power = np.abs(spectrum) ** 2 / (width * height)
    bins = np.floor(frequency_radius(height, width) * n + 0.5).astype(np.int64)
    return binned_profile(power, bins, n)


def binned_profile(power, bins, n):
    """The profile of the powers of every element in its bin, N = n."""
    bins = bins.ravel()
    power = power.ravel()
    counts = np.bincount(bins)
    sums = np.bincount(bins, weights=power)
    held = np.nonzero(counts)[0]
    mean = sums[held] / counts[held]
    deviation = power - (sums / np.maximum(counts, 1))[bins]
    var = np.bincount(bins, weights=deviation ** 2)[held] / counts[held]
    with np.errstate(divide="ignore", invalid="ignore"):
        anisotropy = 10 * np.log10(var / mean ** 2)
        period = np.where(held == 0, np.inf, n / np.maximum(held, 1))
    missing = (counts[held] == 1) | (mean == 0) | (var <= 1e-6 * mean ** 2)
    anisotropy[missing] = np.nan
    return {"bin": held, "radius": held / n, "period": period, "cells": counts[held],
            "mean_power": mean, "anisotropy_db": anisotropy}


def moisan(a):
    """Moisan's periodic plus smooth decomposition in NumPy: (p, s)."""
    a = a.astype(np.float64)
    height, width = a.shape
    v = np.zeros_like(a)
    v[0, :] += a[-1, :] - a[0, :]
    v[-1, :] += a[0, :] - a[-1, :]
    v[:, 0] += a[:, -1] - a[:, 0]
    v[:, -1] += a[:, 0] - a[:, -1]
    q = np.arange(height)[:, None]
    r = np.arange(width)[None, :]
    denominator = 2 * np.cos(2 * np.pi * q / height) + 2 * np.cos(2 * np.pi * r / width) - 4
    denominator[0, 0] = 1
    s_hat = np.fft.fft2(v) / denominator
    s_hat[0, 0] = 0
    s = np.real(np.fft.ifft2(s_hat))
    return a - s, s


def tukey(n, fraction):
    if n == 1:
        return np.ones(1)
    i = np.arange(n, dtype=np.float64)
    m = fraction * (n - 1) / 2
    mirrored = np.minimum(i, n - 1 - i)
    w = np.ones(n)
    taper = mirrored < m
    w[taper] = 0.5 - 0.5 * np.cos(np.pi * mirrored[taper] / m)
    return w


def window_weights(name, n):
    """The window's formula at n points (symmetric windows, 1 for n = 1)."""
    kind, _, parameter = name.partition(":")
    if n == 1:
        return np.ones(1)
    if kind == "hann":
        return np.hanning(n)
    if kind == "blackman":
        i = np.arange(n)
        return (0.42 - 0.5 * np.cos(2 * np.pi * i / (n - 1)) +
                0.08 * np.cos(4 * np.pi * i / (n - 1)))
    if kind == "tukey":
        return tukey(n, float(parameter) if parameter else 0.5)
    if kind == "kaiser":
        return np.kaiser(n, float(parameter) if parameter else 8.0)
    raise ValueError(name)


def low_pass(shape, order, fc, f):
    if shape == "ideal":
        return (f <= fc).astype(np.float64)
    if shape == "gaussian":
        return np.exp(-f ** 2 / (2 * fc ** 2))
    return 1 / (1 + (f / fc) ** (2 * order))


def filter_weights(height, width, kind, shape, order, periods):
    """The filter's weight of every element of np.fft.fft2's layout."""
    f = frequency_radius(height, width)
    if kind == "low":
        return low_pass(shape, order, 1 / periods[0], f)
    if kind == "high":
        return 1 - low_pass(shape, order, 1 / periods[0], f)
    return low_pass(shape, order, 1 / periods[0], f) * (1 - low_pass(shape, order, 1 / periods[1], f))


@pytest.fixture
def build_dir():
    folder = os.environ.get("FIELDVIEWER_BUILD_DIR")
    if not folder:
        pytest.skip("FIELDVIEWER_BUILD_DIR names the build folder (set by CTest)")
    return folder
