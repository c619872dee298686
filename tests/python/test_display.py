"""Display scales against astropy.visualization itself, power-law fits
against numpy.polyfit and the textbook standard error, synthetic k^-5/3 and
k^-3 spectra, and the profile of cells of a size against NumPy's formula."""
import numpy as np
import pytest
from astropy import visualization as av

import fieldviewer as fv
from conftest import binned_profile, layouts, lopsided, signed_frequencies


def sky(height, width, seed):
    """A lopsided sky: a sloped background with noise, bright spots,
    outliers both ways, missing cells and infinite ones, as float32."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    a = 100 + 0.2 * x - 0.05 * y + rng.normal(0, 3, (height, width))
    for _ in range(3):
        cy, cx = rng.integers(0, height), rng.integers(0, width)
        a += 2000 * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / 4.0)
    a[height // 4, width // 3] = 1e4
    a[-2, 1] = -400
    a[rng.random((height, width)) < 0.04] = np.nan
    a[1, -3] = np.inf
    a[-1, -1] = -np.inf
    return a.astype(np.float32)


def one_bucket(height, width):
    """More cells than a counting bucket has keys, all in one bucket, many
    repeated; one missing."""
    rng = np.random.default_rng(5)
    a = np.ldexp(1 + np.ldexp(rng.integers(0, 40000, (height, width)), -23), -3)
    a = a.astype(np.float32)
    a[3, 4] = np.nan
    return a


def ties(height, width):
    """Few values, each many times."""
    a = (np.arange(height * width).reshape(height, width) * 7 // 3 % 10).astype(np.float32)
    a[0, 1] = np.nan
    return a


FIELDS = {
    "sky 37x53": lambda: sky(37, 53, 1),
    "sky 64x29": lambda: sky(64, 29, 2),
    "sky 700x800": lambda: sky(700, 800, 3),  # more than one chunk of the counting passes
    "one bucket 300x400": lambda: one_bucket(300, 400),
    "ties 29x61": lambda: ties(29, 61),
}

INTERVALS = [
    ("minmax", lambda a: av.MinMaxInterval()),
    ("zscale", lambda a: av.ZScaleInterval()),
    (("percentile", 99.5), lambda a: av.PercentileInterval(99.5)),
    (("percentile", 90), lambda a: av.PercentileInterval(90)),
    (("percentile", 37.1), lambda a: av.PercentileInterval(37.1)),
    (("percentile", 100), lambda a: av.PercentileInterval(100)),
    ((95.5, 130.25), lambda a: av.ManualInterval(95.5, 130.25)),
    ((2, 7), lambda a: av.ManualInterval(2, 7)),
]

STRETCHES = [
    ("linear", None, lambda a: av.LinearStretch()),
    ("sqrt", None, lambda a: av.SqrtStretch()),
    ("square", None, lambda a: av.SquaredStretch()),
    ("log", None, lambda a: av.LogStretch()),
    ("log", 10, lambda a: av.LogStretch(10)),
    ("asinh", None, lambda a: av.AsinhStretch()),
    ("asinh", 0.5, lambda a: av.AsinhStretch(0.5)),
    ("sinh", None, lambda a: av.SinhStretch()),
    ("sinh", 0.2, lambda a: av.SinhStretch(0.2)),
    ("histeq", None, lambda a: av.HistEqStretch(a)),
]


def float_ulps(got, want):
    """How many float32 steps got (float32) lies from want (float64), at most."""
    rounded = want.astype(np.float32)
    finite = np.isfinite(rounded)
    step = np.spacing(np.abs(rounded[finite]))
    return np.max(np.abs(got[finite].astype(np.float64) - rounded[finite]) / step, initial=0)


@pytest.mark.parametrize("field", FIELDS)
def test_every_interval_and_stretch_is_astropys_to_float_rounding(field):
    a = FIELDS[field]()
    cells = a.astype(np.float64)  # astropy on the very cells, in double
    for interval, astropy_interval in INTERVALS:
        limits = astropy_interval(cells).get_limits(cells)
        for stretch, parameter, astropy_stretch in STRETCHES:
            want = astropy_stretch(cells)(astropy_interval(cells)(cells))
            got, (low, high) = fv.display_scale(a, stretch, interval, a=parameter)
            name = f"{interval} {stretch} a={parameter}"
            assert got.dtype == np.float32 and got.shape == a.shape, name
            if interval == "zscale":
                np.testing.assert_allclose((low, high), limits, rtol=1e-12, err_msg=name)
            else:
                assert (low, high) == (float(limits[0]), float(limits[1])), name
            np.testing.assert_array_equal(np.isnan(got), np.isnan(a), err_msg=name)
            finite = got[~np.isnan(got)]
            assert finite.min() >= 0 and finite.max() <= 1, name
            if interval == "zscale":
                # limits equal to some 1e-13, stretched
                np.testing.assert_allclose(got, want, rtol=1e-6, atol=1e-9, err_msg=name)
            else:
                assert float_ulps(got, want) <= 1, name


def test_every_layout_and_dtype_gives_the_scale_of_its_float32_cells():
    a = lopsided(37, 50) * 100
    for name, given, seen in layouts(a):
        for interval in ["zscale", ("percentile", 98)]:
            got, limits = fv.display_scale(given, "asinh", interval)
            want, want_limits = fv.display_scale(seen, "asinh", interval)
            np.testing.assert_array_equal(got, want, err_msg=name)
            assert limits == want_limits, name
            cells = seen.astype(np.float64)
            astropy_limits = av.ZScaleInterval() if interval == "zscale" else \
                av.PercentileInterval(98)
            np.testing.assert_allclose(limits, astropy_limits.get_limits(cells), rtol=1e-12)


def test_zscale_of_few_cells_and_of_a_flat_field():
    # fewer than 2000 finite cells: stride 1, the first 1000 in C order
    a = sky(30, 45, 7)
    want = av.ZScaleInterval().get_limits(a.astype(np.float64))
    np.testing.assert_allclose(fv.display_scale(a, "linear", "zscale")[1], want, rtol=1e-12)
    # fewer than min_npixels: the extremes
    few = np.full((3, 4), np.nan, np.float32)
    few[0, 1], few[2, 3], few[1, 0] = 4, -2, 9
    assert fv.display_scale(few, "linear", "zscale")[1] == (-2.0, 9.0)
    # one value: limits equal, every cell 0
    flat = np.full((5, 6), 3.5, np.float32)
    for stretch in ["linear", "log", "histeq"]:
        got, limits = fv.display_scale(flat, stretch, "zscale")
        assert limits == (3.5, 3.5)
        np.testing.assert_array_equal(got, np.zeros_like(flat))


def test_the_orientation_is_the_arrays_own():
    a = np.zeros((4, 7), np.float32)
    a[0, 6] = 1  # top right
    got, _ = fv.display_scale(a)
    assert got[0, 6] == 1 and got.sum() == 1


def compensated_reference(profile, k):
    with np.errstate(divide="ignore", invalid="ignore"):
        out = profile["mean_power"] * profile["radius"] ** k
    return np.where(profile["bin"] == 0, np.nan, out)


def textbook_fit(x, y):
    """Slope, intercept, the slope's standard error and R^2 by the sums."""
    n = len(x)
    sxx = np.sum((x - x.mean()) ** 2)
    slope = np.sum((x - x.mean()) * (y - y.mean())) / sxx
    intercept = y.mean() - slope * x.mean()
    residuals = y - (intercept + slope * x)
    error = np.sqrt(np.sum(residuals ** 2) / (n - 2) / sxx)
    r2 = 1 - np.sum(residuals ** 2) / np.sum((y - y.mean()) ** 2)
    return slope, intercept, error, r2


@pytest.mark.parametrize("rmin,rmax", [(None, None), (0.02, 0.3), (0.05, None), (None, 0.125)])
def test_power_law_is_numpys_polyfit_of_the_logs(rmin, rmax):
    p = fv.radial_profile(lopsided(48, 70, seed=4), window="hann")
    chosen = (p["bin"] > 0) & (p["mean_power"] > 0)
    if rmin is not None:
        chosen &= p["radius"] >= rmin
    if rmax is not None:
        chosen &= p["radius"] <= rmax
    x, y = np.log10(p["radius"][chosen]), np.log10(p["mean_power"][chosen])
    fit = fv.power_law(p, rmin=rmin, rmax=rmax)
    assert sorted(fit) == ["bins", "intercept", "r2", "slope", "slope_error"]
    assert fit["bins"] == chosen.sum()
    slope, intercept = np.polyfit(x, y, 1)
    np.testing.assert_allclose([fit["slope"], fit["intercept"]], [slope, intercept], rtol=1e-10)
    _, _, error, r2 = textbook_fit(x, y)
    np.testing.assert_allclose([fit["slope_error"], fit["r2"]], [error, r2], rtol=1e-10)
    for k in [5 / 3, 3, -fit["slope"]]:
        np.testing.assert_allclose(fv.compensated(p, k), compensated_reference(p, k), rtol=1e-14)


def power_law_field(height, width, exponent, seed, scattered):
    """A real field whose power spectrum goes as k^exponent (k in cycles per
    pixel): amplitudes k^(exponent / 2) with random phases, or complex
    normal coefficients of that variance (scattered), at every frequency but
    0. Columns 0 and W / 2 of the half spectrum are made Hermitian, so that
    np.fft.irfft2 keeps every element as given."""
    rng = np.random.default_rng(seed)
    fy = signed_frequencies(height)[:, None] / height
    fx = np.arange(width // 2 + 1)[None, :] / width
    k = np.hypot(fx, fy)
    k[0, 0] = 1
    amplitude = k ** (exponent / 2)
    amplitude[0, 0] = 0
    if scattered:
        coefficients = rng.normal(size=k.shape) + 1j * rng.normal(size=k.shape)
    else:
        coefficients = np.exp(2j * np.pi * rng.random(k.shape))
    half = amplitude * coefficients
    rows = np.arange(1, height // 2)
    for column in [0, width // 2]:
        half[height - rows, column] = np.conj(half[rows, column])
        half[[0, height // 2], column] = np.abs(half[[0, height // 2], column])
    return np.fft.irfft2(half, s=(height, width))


FIT_RANGE = dict(rmin=8 / 512, rmax=0.4)  # past the few cells of the lowest bins, within the circle


@pytest.mark.parametrize("exponent", [-5 / 3, -3])
def test_synthetic_power_laws_are_fitted_within_their_standard_error(exponent):
    # Scattered powers: the bins' means scatter as 1 / sqrt(cells). Over
    # seeds the slope spreads wider than the residuals' standard error
    # (the low bins scatter most), so one seed is fixed.
    p = fv.radial_profile(power_law_field(384, 512, exponent, 13, scattered=True))
    fit = fv.power_law(p, **FIT_RANGE)
    assert fit["bins"] == 197
    assert abs(fit["slope"] - exponent) <= fit["slope_error"], fit
    assert fit["slope_error"] < 0.01 and fit["r2"] > 0.99, fit


@pytest.mark.parametrize("exponent", [-5 / 3, -3])
def test_exact_power_laws_are_level_once_compensated(exponent):
    # Exact amplitudes: what is left is each bin's mean of k^exponent over
    # the cells of its annulus. |G|^2 / (W H) = k^exponent / (W H), as
    # irfft2 divides by W H.
    height, width = 384, 512
    p = fv.radial_profile(power_law_field(height, width, exponent, 5, scattered=False))
    fit = fv.power_law(p, **FIT_RANGE)
    assert abs(fit["slope"] - exponent) < 0.005, fit
    level = fv.compensated(p, -exponent)
    chosen = (p["radius"] >= FIT_RANGE["rmin"]) & (p["radius"] <= FIT_RANGE["rmax"])
    np.testing.assert_allclose(level[chosen], 1 / (height * width), rtol=0.05)


@pytest.mark.parametrize("cell", [(0.5, 2.0), (3.0, 0.25), (1.7, 1.7), 2.5])
@pytest.mark.parametrize("height,width", [(37, 50), (48, 31)])
def test_profile_of_cells_of_a_size_bins_by_physical_frequency(cell, height, width):
    a = lopsided(height, width).astype(np.float32)
    dx, dy = cell if isinstance(cell, tuple) else (cell, cell)
    fx = signed_frequencies(width)[None, :] / (width * dx)
    fy = signed_frequencies(height)[:, None] / (height * dy)
    longest = max(width * dx, height * dy)
    bins = np.floor(np.hypot(fx, fy) * longest + 0.5).astype(np.int64)
    power = np.abs(np.fft.fft2(a.astype(np.float64))) ** 2 / a.size
    want = binned_profile(power, bins, longest)
    got = fv.radial_profile(a, cell_size=cell)
    np.testing.assert_array_equal(got["bin"], want["bin"])
    np.testing.assert_array_equal(got["cells"], want["cells"])
    np.testing.assert_allclose(got["radius"], want["radius"], rtol=1e-15)
    np.testing.assert_allclose(got["period"], want["period"], rtol=1e-15)
    np.testing.assert_allclose(got["mean_power"], want["mean_power"], rtol=1e-9,
                               atol=1e-12 * want["mean_power"].max())


def test_unit_cells_keep_the_profile_as_it_was():
    a = lopsided(41, 30)
    plain = fv.radial_profile(a, window="tukey:0.3")
    for cell in [1, 1.0, (1, 1)]:
        same = fv.radial_profile(a, window="tukey:0.3", cell_size=cell)
        for key in plain:
            np.testing.assert_array_equal(same[key], plain[key])


def test_a_volumes_shells_take_the_cell_size():
    rng = np.random.default_rng(2)
    volume = rng.standard_normal((6, 9, 10)).astype(np.float32)
    got = fv.radial_profile(volume, dims=3, cell_size=(1, 0.5, 3))
    longest = max(10 * 1, 9 * 0.5, 6 * 3)
    np.testing.assert_allclose(got["radius"], got["bin"] / longest, rtol=1e-15)
    assert got["cells"].sum() == volume.size


DATA = sky(20, 30, 9)
PROFILE = fv.radial_profile(lopsided(20, 30))
STACK = fv.radial_profile(np.stack([lopsided(20, 30, seed=s) for s in range(2)]))

REFUSED = [
    ("percentile 0", lambda: fv.display_scale(DATA, "linear", ("percentile", 0)), ValueError,
     "(0, 100]"),
    ("percentile above 100", lambda: fv.display_scale(DATA, "linear", ("percentile", 100.5)),
     ValueError, "(0, 100]"),
    ("percentile negative", lambda: fv.display_scale(DATA, "linear", ("percentile", -3)),
     ValueError, "(0, 100]"),
    ("low = high", lambda: fv.display_scale(DATA, "linear", (3, 3)), ValueError, "below the high"),
    ("low > high", lambda: fv.display_scale(DATA, "linear", (5, 1)), ValueError, "below the high"),
    ("infinite limit", lambda: fv.display_scale(DATA, "linear", (0, np.inf)), ValueError,
     "finite"),
    ("unknown interval", lambda: fv.display_scale(DATA, "linear", "median"), ValueError, "median"),
    ("interval of three", lambda: fv.display_scale(DATA, "linear", (1, 2, 3)), ValueError,
     "(low, high)"),
    ("percentile without P", lambda: fv.display_scale(DATA, "linear", ("percentile", "a")),
     ValueError, "percentile"),
    ("unknown stretch", lambda: fv.display_scale(DATA, "power"), ValueError,
     "linear, sqrt, square, log, asinh, sinh, histeq"),
    ("log a = 0", lambda: fv.display_scale(DATA, "log", a=0), ValueError, "above 0"),
    ("asinh a = 0", lambda: fv.display_scale(DATA, "asinh", a=0), ValueError, "(0, 1]"),
    ("asinh a = 2", lambda: fv.display_scale(DATA, "asinh", a=2), ValueError, "(0, 1]"),
    ("sinh a = 0", lambda: fv.display_scale(DATA, "sinh", a=0), ValueError, "(0, 1]"),
    ("a of linear", lambda: fv.display_scale(DATA, "linear", a=2), ValueError, "no parameter"),
    ("a NaN", lambda: fv.display_scale(DATA, "log", a=np.nan), ValueError, "NaN"),
    ("no finite cell", lambda: fv.display_scale(np.full((4, 5), np.nan), "asinh", "zscale"),
     ValueError, "no finite cell"),
    ("no finite cell, limits",
     lambda: fv.display_scale(np.array([[np.inf, -np.inf]]), "linear", (0, 1)), ValueError,
     "no finite cell"),
    ("3-D data", lambda: fv.display_scale(np.ones((2, 3, 4))), ValueError, "(H, W)"),
    ("complex data", lambda: fv.display_scale(np.ones((3, 3), complex)), ValueError, "complex"),
    ("interval number", lambda: fv.display_scale(DATA, "linear", 5), TypeError, "interval"),
    ("stretch number", lambda: fv.display_scale(DATA, 3), TypeError, "stretch"),
    ("one bin", lambda: fv.power_law(PROFILE, rmin=0.1, rmax=0.1), ValueError, "holds 1"),
    ("no bin", lambda: fv.power_law(PROFILE, rmin=0.101, rmax=0.102), ValueError, "holds 0"),
    ("rmin above rmax", lambda: fv.power_law(PROFILE, rmin=0.3, rmax=0.1), ValueError,
     "at least as large"),
    ("the mean alone", lambda: fv.power_law({k: v[:1] for k, v in PROFILE.items()}), ValueError,
     "at least 2 bins"),
    ("frames", lambda: fv.power_law(STACK), ValueError, "2 frames"),
    ("no mean_power", lambda: fv.power_law({"bin": [1, 2], "radius": [0.1, 0.2]}), ValueError,
     "mean_power"),
    ("lengths", lambda: fv.power_law({"bin": [1, 2], "radius": [0.1], "mean_power": [1, 2]}),
     ValueError, "of one length"),
    ("no dict", lambda: fv.power_law([1, 2, 3]), TypeError, "dict"),
    ("rmin text", lambda: fv.power_law(PROFILE, rmin="0.1"), TypeError, "rmin"),
    ("k text", lambda: fv.compensated(PROFILE, "3"), TypeError, "k"),
    ("cell size 0", lambda: fv.radial_profile(DATA, cell_size=0), ValueError, "along x"),
    ("cell size of three", lambda: fv.radial_profile(DATA, cell_size=(1, 2, 3)), ValueError,
     "(dx, dy)"),
]


@pytest.mark.parametrize("name,call,error,words", REFUSED, ids=[c[0] for c in REFUSED])
def test_what_is_no_scale_or_fit_is_refused_with_the_librarys_message(name, call, error, words):
    with pytest.raises(error) as caught:
        call()
    assert words in str(caught.value)


def test_one_frame_of_a_stack_profile_fits():
    one = {k: v[STACK["frame"] == 1] for k, v in STACK.items()}
    want = fv.power_law({k: v for k, v in one.items() if k != "frame"})
    assert fv.power_law(one) == want
