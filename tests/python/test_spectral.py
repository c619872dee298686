"""The spectral functions against NumPy computations of the same formulas,
on lopsided fields of odd and even sizes and in every layout."""
import numpy as np
import pytest

import fieldviewer as fv
from conftest import (SIZES, filter_weights, layouts, lopsided, moisan, reference_profile,
                      window_weights)

PROFILE_KEYS = ["bin", "radius", "period", "cells", "mean_power", "anisotropy_db"]


def assert_profile(got, want, scale):
    assert list(got.keys()) == PROFILE_KEYS
    np.testing.assert_array_equal(got["bin"], want["bin"])
    np.testing.assert_array_equal(got["cells"], want["cells"])
    assert got["bin"].dtype == np.int64 and got["cells"].dtype == np.int64
    np.testing.assert_allclose(got["radius"], want["radius"], rtol=1e-15)
    np.testing.assert_allclose(got["period"], want["period"], rtol=1e-15)
    np.testing.assert_allclose(got["mean_power"], want["mean_power"], rtol=1e-9,
                               atol=1e-12 * scale)
    # the anisotropy of bins whose variance is far above the rounding floor
    np.testing.assert_array_equal(np.isnan(got["anisotropy_db"]), np.isnan(want["anisotropy_db"]))
    np.testing.assert_allclose(got["anisotropy_db"], want["anisotropy_db"], rtol=1e-6, atol=1e-6)


@pytest.mark.parametrize("height,width", SIZES)
def test_profile_matches_bincount_of_fft2_in_every_layout(height, width):
    a = lopsided(height, width)
    for name, given, seen in layouts(a):
        want = reference_profile(np.fft.fft2(seen.astype(np.float64)))
        scale = want["mean_power"].max()
        got = fv.radial_profile(given)
        assert_profile(got, want, scale), name


@pytest.mark.parametrize("window", ["hann", "blackman", "tukey:0.3", "kaiser:5", "kaiser"])
@pytest.mark.parametrize("height,width", [(37, 50), (48, 31)])
def test_profile_under_a_window(window, height, width):
    a = lopsided(height, width).astype(np.float32)
    f = a.astype(np.float64)
    weighted = (f - f.mean()) * window_weights(window, height)[:, None] * \
        window_weights(window, width)[None, :]
    want = reference_profile(np.fft.fft2(weighted))
    assert_profile(fv.radial_profile(a, window=window), want, want["mean_power"].max())


@pytest.mark.parametrize("height,width", [(37, 50), (48, 31), (20, 64)])
def test_profile_of_the_periodic_part(height, width):
    a = lopsided(height, width).astype(np.float32)
    p, _ = moisan(a)
    want = reference_profile(np.fft.fft2(p))
    assert_profile(fv.radial_profile(a, periodic_smooth=True), want, want["mean_power"].max())


def test_profile_of_a_stack_has_one_profile_per_frame():
    frames = np.stack([lopsided(24, 33, seed=t) * (t + 1) for t in range(3)]).astype(np.float32)
    got = fv.radial_profile(np.asfortranarray(frames), window="hann")
    assert list(got.keys()) == ["frame"] + PROFILE_KEYS
    for t in range(3):
        rows = got["frame"] == t
        single = fv.radial_profile(frames[t], window="hann")
        for key in PROFILE_KEYS:
            np.testing.assert_array_equal(got[key][rows], single[key])
    assert np.all(np.diff(got["frame"]) >= 0)


def test_white_noise_of_variance_sigma2_gives_sigma2():
    sigma = 1.7
    a = np.random.default_rng(3).normal(0, sigma, (256, 384))
    p = fv.radial_profile(a)
    past = (p["bin"] > 0) & (p["cells"] > 200)
    cells = p["cells"][past]
    weighted = np.sum(p["mean_power"][past] * cells) / cells.sum()
    assert abs(weighted - sigma ** 2) < 0.03 * sigma ** 2


@pytest.mark.parametrize("height,width", SIZES + [(1, 9), (8, 1)])
def test_periodic_smooth_is_moisans_decomposition(height, width):
    a = lopsided(height, width)
    for name, given, seen in layouts(a):
        per, smooth = fv.periodic_smooth(given)
        assert per.dtype == np.float64 and smooth.dtype == np.float64
        assert per.shape == (height, width) and per.flags.c_contiguous
        want_p, want_s = moisan(seen)
        np.testing.assert_allclose(smooth, want_s, atol=1e-12, err_msg=name)
        np.testing.assert_allclose(per, want_p, atol=1e-12, err_msg=name)
        np.testing.assert_allclose(per + smooth, seen, atol=1e-12, err_msg=name)


@pytest.mark.parametrize("window", ["hann", "blackman", "tukey", "tukey:0.8", "kaiser:8",
                                    "kaiser:0"])
@pytest.mark.parametrize("height,width", SIZES)
def test_windowed_is_the_centred_field_times_the_windows(window, height, width):
    a = lopsided(height, width)
    for name, given, seen in layouts(a)[:4]:
        f = seen.astype(np.float64)
        want = (f - f.mean()) * window_weights(window, height)[:, None] * \
            window_weights(window, width)[None, :]
        got = fv.windowed(given, window)
        assert got.dtype == np.float64
        np.testing.assert_allclose(got, want, atol=1e-12, err_msg=name)


def test_windowed_keeps_the_orientation_of_a_lopsided_window():
    # a field that is 1 in the top rows only: the window of the top rows must
    # stay on the top rows
    a = np.zeros((9, 6))
    a[:2, :] = 1
    got = fv.windowed(a, "hann")
    want = (a - a.mean()) * np.hanning(9)[:, None] * np.hanning(6)[None, :]
    np.testing.assert_allclose(got, want, atol=1e-12)


FILTERS = [
    (dict(lowpass=8), "low", "gaussian", 2, (8,)),
    (dict(lowpass=5, shape="ideal"), "low", "ideal", 2, (5,)),
    (dict(lowpass=8, shape="butterworth", order=3), "low", "butterworth", 3, (8,)),
    (dict(lowpass=6.5, shape="butterworth"), "low", "butterworth", 2, (6.5,)),
    (dict(highpass=10, shape="butterworth:5"), "high", "butterworth", 5, (10,)),
    (dict(highpass=4), "high", "gaussian", 2, (4,)),
    (dict(bandpass=(4, 16)), "band", "gaussian", 2, (4, 16)),
    (dict(bandpass=(3, 9), shape="ideal"), "band", "ideal", 2, (3, 9)),
]


@pytest.mark.parametrize("options,kind,shape,order,periods", FILTERS)
@pytest.mark.parametrize("height,width", [(37, 50), (48, 31)])
def test_filtered_is_the_inverse_of_the_weighted_spectrum(options, kind, shape, order, periods,
                                                          height, width):
    a = lopsided(height, width)
    for name, given, seen in layouts(a)[:4]:
        weights = filter_weights(height, width, kind, shape, order, periods)
        want = np.real(np.fft.ifft2(weights * np.fft.fft2(seen.astype(np.float64))))
        got = fv.filtered(given, **options)
        assert got.dtype == np.float32 and got.shape == (height, width)
        np.testing.assert_allclose(got, want, atol=2e-6, err_msg=name)


@pytest.mark.parametrize("height,width", [(37, 50), (48, 31), (20, 64), (17, 17)])
def test_filtered_with_a_lopsided_mask_in_fftshift_layout(height, width):
    a = lopsided(height, width)
    rng = np.random.default_rng(5)
    mask = rng.uniform(0, 1, (height, width))
    mask[: height // 3, : width // 4] = 0  # a block off the centre, not symmetric
    weights = np.fft.ifftshift(mask)
    want = np.real(np.fft.ifft2(weights * np.fft.fft2(a.astype(np.float32).astype(np.float64))))
    np.testing.assert_allclose(fv.filtered(a, mask=mask), want, atol=2e-6)
    # and with a filter on top
    weights = weights * filter_weights(height, width, "low", "gaussian", 2, (6,))
    want = np.real(np.fft.ifft2(weights * np.fft.fft2(a.astype(np.float32).astype(np.float64))))
    np.testing.assert_allclose(fv.filtered(a, lowpass=6, mask=np.asfortranarray(mask)), want,
                               atol=2e-6)


def test_mask_that_keeps_one_frequency_gives_its_wave():
    # the mask's cell at (H // 2 + 2, W // 2 + 3) in np.fft.fftshift's layout is
    # the frequency (v, u) = (2, 3): keeping it and its conjugate leaves that wave
    height, width = 24, 30
    y, x = np.mgrid[0:height, 0:width]
    wave = np.cos(2 * np.pi * (3 * x / width + 2 * y / height))
    other = np.cos(2 * np.pi * (5 * x / width - 1 * y / height))
    mask = np.zeros((height, width))
    mask[height // 2 + 2, width // 2 + 3] = 1
    mask[height // 2 - 2, width // 2 - 3] = 1
    np.testing.assert_allclose(fv.filtered(wave + other, mask=mask), wave, atol=1e-5)


def test_no_filter_gives_the_field_back():
    a = lopsided(21, 34)
    np.testing.assert_allclose(fv.filtered(a), a.astype(np.float32), atol=1e-6)


def filled_with_the_finite_mean(a):
    """The explorer's fill: each NaN or infinite float32 cell the mean of the
    finite ones, summed in double and rounded to float32 once."""
    f = a.astype(np.float32)
    finite = np.isfinite(f)
    mean = np.float32(f[finite].astype(np.float64).mean())
    return np.where(finite, f, mean)


@pytest.mark.parametrize("height,width", [(37, 50), (48, 31)])
def test_profile_takes_missing_cells_as_the_mean_of_the_finite_ones(height, width):
    a = lopsided(height, width).astype(np.float32)
    a[3, 4] = np.nan
    a[height - 2, 7:12] = np.nan
    a[10, width - 1] = np.inf
    a[0, 0] = -np.inf
    want = reference_profile(np.fft.fft2(filled_with_the_finite_mean(a).astype(np.float64)))
    got = fv.radial_profile(a)
    assert np.all(np.isfinite(got["mean_power"]))
    assert_profile(got, want, want["mean_power"].max())
    # each frame of a stack is filled with its own mean
    stack = np.stack([a, a * 3 + 1])
    both = fv.radial_profile(stack)
    second = reference_profile(np.fft.fft2(filled_with_the_finite_mean(a * 3 + 1).astype(np.float64)))
    rows = both["frame"] == 1
    np.testing.assert_allclose(both["mean_power"][rows], second["mean_power"], rtol=1e-9,
                               atol=1e-12 * second["mean_power"].max())
    # and a window applies to the filled field
    w = window_weights("hann", height)[:, None] * window_weights("hann", width)[None, :]
    f = filled_with_the_finite_mean(a).astype(np.float64)
    hann = reference_profile(np.fft.fft2((f - f.mean()) * w))
    assert_profile(fv.radial_profile(a, window="hann"), hann, hann["mean_power"].max())
