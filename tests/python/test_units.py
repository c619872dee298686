"""fv.read(..., meta=True) against files whose cell sizes the community's
tools write: astropy FITS with CDELT/CUNIT, xarray netCDF with km
coordinates (dx != dy) and with unevenly spaced ones, tifffile with
resolution tags and OME-XML, h5py with a CF coordinates attribute; and the
cell size it gives, handed to fv.radial_profile, bins as numpy does."""
import numpy as np
import pytest
import tifffile
import xarray as xr
from astropy.io import fits

import fieldviewer as fv
from conftest import lopsided


def test_meta_is_a_dict_beside_the_array_and_plain_read_is_unchanged(tmp_path):
    a = lopsided(6, 9).astype(np.float32)
    np.save(tmp_path / "a.npy", a)
    plain = fv.read(tmp_path / "a.npy")
    assert isinstance(plain, np.ndarray)
    got, meta = fv.read(tmp_path / "a.npy", meta=True)
    np.testing.assert_array_equal(got, a)
    assert meta["cell_size"] is None and meta["cell_units"] is None
    assert meta["cell_size_refused"] is None
    assert meta["format"] == "NumPy array"


@pytest.mark.parametrize("name, write, cell_size, units, source", [
    ("fits", "fits", (2.5, 0.75), "km", "FITS CDELT"),
    ("netcdf", "netcdf", (2.5, 1.0), "km", "netCDF coordinates x, y"),
    ("tiff resolution", "tiff", (5.0, 2.5), "mm", "TIFF XResolution"),
    ("ome", "ome", (0.25, 0.5), "um", "OME-XML"),
    ("hdf5", "hdf5", (0.5, 2.0), "m", "HDF5 coordinates x, y"),
])
def test_cell_sizes_the_files_give(tmp_path, name, write, cell_size, units, source):
    a = lopsided(4, 7).astype(np.float32)
    path = tmp_path / "cells"
    if write == "fits":
        h = fits.PrimaryHDU(a)
        h.header.update(CDELT1=2.5, CDELT2=0.75, CUNIT1="km", CUNIT2="km", CRPIX1=1.0,
                        CRPIX2=1.0, CRVAL1=0.0, CRVAL2=0.0)
        h.writeto(path)
    elif write == "netcdf":
        xr.DataArray(a, dims=("y", "x"), name="h",
                     coords={"x": ("x", 2.5 * np.arange(7), {"units": "km"}),
                             "y": ("y", 10 - np.arange(4.0), {"units": "km"})}
                     ).to_dataset().to_netcdf(path)
    elif write == "tiff":
        tifffile.imwrite(path, a, resolution=(2, 4), resolutionunit="CENTIMETER")
    elif write == "ome":
        tifffile.imwrite(path, a, ome=True,
                         metadata={"axes": "YX", "PhysicalSizeX": 0.25, "PhysicalSizeY": 0.5,
                                   "PhysicalSizeXUnit": "\u00b5m", "PhysicalSizeYUnit": "\u00b5m"})
    else:
        import h5py
        with h5py.File(path, "w") as f:
            d = f.create_dataset("field", data=a)
            f.create_dataset("x", data=0.5 * np.arange(7)).attrs["units"] = "m"
            f.create_dataset("y", data=2.0 * np.arange(4)).attrs["units"] = "m"
            d.attrs["coordinates"] = "y x"
        path = str(path) + ":/field"
    got, meta = fv.read(path, meta=True)
    assert got.shape == (4, 7), name
    assert meta["cell_size"] == pytest.approx(cell_size, rel=1e-9), (name, meta)
    assert meta["cell_units"] == units, (name, meta)
    assert source in meta["cell_size_from"], (name, meta)
    assert meta["applied"] is not None


def test_unevenly_spaced_coordinates_give_no_cell_size_and_say_why(tmp_path):
    xr.DataArray(np.ones((4, 7), np.float32), dims=("lat", "lon"), name="t",
                 coords={"lon": ("lon", np.array([0, 1, 2, 4, 8, 9, 10.0]),
                                 {"units": "degrees_east"}),
                         "lat": ("lat", np.arange(4.0), {"units": "degrees_north"})}
                 ).to_dataset().to_netcdf(tmp_path / "uneven.nc")
    _, meta = fv.read(tmp_path / "uneven.nc", meta=True)
    assert meta["cell_size"] is None
    assert "lon is unevenly spaced" in meta["cell_size_refused"]
    assert "frequency units refused" in meta["cell_size_refused"]


def test_the_cell_size_read_bins_the_profile_as_numpy(tmp_path):
    rng = np.random.default_rng(3)
    a = rng.standard_normal((8, 12)).astype(np.float32)
    xr.DataArray(a, dims=("y", "x"), name="h",
                 coords={"x": ("x", 2.5 * np.arange(12), {"units": "km"}),
                         "y": ("y", np.arange(8.0), {"units": "km"})}
                 ).to_dataset().to_netcdf(tmp_path / "grid.nc")
    got, meta = fv.read(tmp_path / "grid.nc", meta=True)
    profile = fv.radial_profile(got, cell_size=meta["cell_size"])
    h, w = got.shape
    dx, dy = meta["cell_size"]
    u = np.fft.fftfreq(w) * w
    v = np.fft.fftfreq(h) * h
    r = np.sqrt((u[None, :] / (w * dx)) ** 2 + (v[:, None] / (h * dy)) ** 2)
    longest = max(w * dx, h * dy)
    b = np.floor(r * longest + 0.5).astype(int)
    counts = np.bincount(b.ravel())
    power = np.abs(np.fft.fft2(got.astype(np.float64))) ** 2 / (w * h)
    means = np.bincount(b.ravel(), weights=power.ravel())[counts > 0] / counts[counts > 0]
    np.testing.assert_array_equal(np.asarray(profile["bin"]), np.nonzero(counts)[0])
    np.testing.assert_allclose(np.asarray(profile["mean_power"]), means, rtol=1e-4)
