"""fit_power_law over a range of periods against numpy.polyfit of the logs
and the textbook standard error; radial_profile's missing cells taken as the
mean of the finite ones (as the explorer does) or refused, counted."""
import numpy as np
import pytest

import fieldviewer as fv
from conftest import lopsided


def textbook_error(x, y):
    n = len(x)
    sxx = np.sum((x - x.mean()) ** 2)
    slope, intercept = np.polyfit(x, y, 1)
    residuals = y - (intercept + slope * x)
    return np.sqrt(np.sum(residuals ** 2) / (n - 2) / sxx)


@pytest.mark.parametrize("shape,periods", [((48, 70), (4, 64)), ((64, 40), (2.5, 10)),
                                           ((33, 90), (3, 30))])
def test_fit_over_periods_is_polyfit_of_the_logs_over_those_bins(shape, periods):
    p = fv.radial_profile(lopsided(*shape, seed=9), window="hann")
    chosen = ((p["bin"] > 0) & (p["period"] >= periods[0]) & (p["period"] <= periods[1]) &
              (p["mean_power"] > 0))
    x, y = np.log10(p["radius"][chosen]), np.log10(p["mean_power"][chosen])
    fit = fv.fit_power_law(p, periods=periods)
    assert sorted(fit) == ["amplitude", "bins", "periods", "r2", "slope", "slope_error"]
    assert fit["bins"] == chosen.sum() >= 3
    slope, intercept = np.polyfit(x, y, 1)
    np.testing.assert_allclose(fit["slope"], slope, rtol=1e-10)
    np.testing.assert_allclose(fit["amplitude"], 10 ** intercept, rtol=1e-10)
    np.testing.assert_allclose(fit["slope_error"], textbook_error(x, y), rtol=1e-10)
    used = p["period"][chosen]
    assert fit["periods"] == (used.min(), used.max())
    assert periods[0] <= fit["periods"][0] < fit["periods"][1] <= periods[1]


def test_the_default_range_is_4_to_64_and_power_law_fits_the_same_bins_by_radius():
    p = fv.radial_profile(lopsided(128, 96, seed=2))
    fit = fv.fit_power_law(p)
    assert fit == fv.fit_power_law(p, periods=(4, 64))
    by_radius = fv.power_law(p, rmin=1 / 64, rmax=1 / 4)
    assert by_radius["bins"] == fit["bins"]
    np.testing.assert_allclose(by_radius["slope"], fit["slope"], rtol=1e-12)
    np.testing.assert_allclose(10 ** by_radius["intercept"], fit["amplitude"], rtol=1e-12)


PROFILE = fv.radial_profile(lopsided(40, 56, seed=1))

REFUSED = [
    ("low above high", lambda: fv.fit_power_law(PROFILE, periods=(64, 4)), ValueError,
     "0 < low < high"),
    ("low of 0", lambda: fv.fit_power_law(PROFILE, periods=(0, 4)), ValueError, "0 < low"),
    ("NaN", lambda: fv.fit_power_law(PROFILE, periods=(np.nan, 4)), ValueError, "0 < low"),
    ("one number", lambda: fv.fit_power_law(PROFILE, periods=4), TypeError, "(low, high)"),
    ("three numbers", lambda: fv.fit_power_law(PROFILE, periods=(1, 2, 3)), TypeError,
     "(low, high)"),
    ("no bin in range", lambda: fv.fit_power_law(PROFILE, periods=(1000, 2000)), ValueError,
     "no bin"),
    ("one bin in range", lambda: fv.fit_power_law(PROFILE, periods=(55.9, 56.1)), ValueError,
     "holds 1"),
    ("no dict", lambda: fv.fit_power_law([1, 2]), TypeError, "dict"),
    ("missing kind", lambda: fv.radial_profile(np.ones((4, 5)), missing="zero"), ValueError,
     '"mean" or "raise"'),
]


@pytest.mark.parametrize("name,call,error,words", REFUSED, ids=[c[0] for c in REFUSED])
def test_what_is_no_fit_is_refused_with_a_message(name, call, error, words):
    with pytest.raises(error) as caught:
        call()
    assert words in str(caught.value)


def with_holes(height, width, seed):
    a = lopsided(height, width, seed).astype(np.float32)
    a[2, 3] = np.nan
    a[-1, 0] = np.inf
    a[5, -2] = -np.inf
    return a


def test_missing_cells_are_taken_as_the_mean_of_the_finite_ones_by_default():
    a = with_holes(23, 37, seed=4)
    filled = a.copy()
    finite = np.isfinite(a)
    filled[~finite] = np.float32(a[finite].astype(np.float64).mean())
    reference = fv.radial_profile(filled)
    for got in (fv.radial_profile(a), fv.radial_profile(a, missing="mean")):
        for key in ("bin", "cells"):
            np.testing.assert_array_equal(got[key], reference[key])
        np.testing.assert_allclose(got["mean_power"], reference["mean_power"], rtol=1e-12)


@pytest.mark.parametrize("a,count", [
    (with_holes(23, 37, seed=4), 3),
    (np.stack([with_holes(9, 14, seed=1), lopsided(9, 14)]), 3),
    (np.where(np.eye(6, 8) > 0, np.nan, 1.0), 6),
])
def test_missing_raise_refuses_the_cells_and_says_how_many(a, count):
    with pytest.raises(ValueError) as caught:
        fv.radial_profile(a, missing="raise")
    assert "%d missing cells" % count in str(caught.value)
    assert "of %d" % a.size in str(caught.value)


def test_missing_raise_leaves_a_finite_field_as_it_is():
    a = lopsided(19, 30, seed=3)
    np.testing.assert_array_equal(fv.radial_profile(a, missing="raise")["mean_power"],
                                  fv.radial_profile(a)["mean_power"])
    volume = np.stack([lopsided(8, 10, seed=s) for s in range(6)])
    np.testing.assert_array_equal(
        fv.radial_profile(volume, dims=3, missing="raise")["mean_power"],
        fv.radial_profile(volume, dims=3)["mean_power"])
    volume[2, 3, 4] = np.nan
    with pytest.raises(ValueError, match="1 missing cell "):
        fv.radial_profile(volume, dims=3, missing="raise")
