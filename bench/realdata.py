"""The realdata rows of bench/compare: a chunked netCDF-4 variable (zlib level 1 with the
shuffle filter, 1024^2 chunks, as netCDF4-python writes zlib=True) and a Zarr v2 array of
1024^2 chunks (zarr-python's default blosc lz4), both float32, written here by
netCDF4-python and zarr-python, opened in the explorer's window in Xvfb to its first
frame (the line it prints once that frame is drawn), against

  xarray   the same values loaded: xr.open_dataset(f)[v].load(), and for Zarr
           xr.open_zarr(f).load() (dask's threads over the chunks), in a fresh
           interpreter each time, imports excluded (target: ours <= 0.3x)
  floor    bench_data_floor: the same chunks read and decoded over the cores, the rows
           put in place, plus one r2c (target: ours <= 1.5x)

each the median of 3."""
import os
import statistics
import subprocess

WRITE = r"""
import sys
import numpy as np, netCDF4, zarr
w, h, nc, store = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
y = np.linspace(0, 1, h, dtype=np.float32)[:, None]
x = np.linspace(0, 1, w, dtype=np.float32)[None, :]
rng = np.random.default_rng(0)
with netCDF4.Dataset(nc, "w", format="NETCDF4") as d:
    d.createDimension("y", h)
    d.createDimension("x", w)
    v = d.createVariable("field", "f4", ("y", "x"), zlib=True, complevel=1,
                         chunksizes=(1024, 1024))
    g = zarr.open_group(store, mode="w")
    z = g.create_dataset("field", shape=(h, w), chunks=(1024, 1024), dtype="<f4",
                         fill_value=None)
    z.attrs["_ARRAY_DIMENSIONS"] = ["y", "x"]
    # a smooth sea-surface-like field with noise, written a band of chunks at a time
    for r in range(0, h, 1024):
        band = (15 + 10 * np.sin(7 * y[r:r + 1024] + 3 * x) * np.cos(5 * x) +
                rng.standard_normal((min(1024, h - r), w), dtype=np.float32) * 0.5)
        v[r:r + 1024, :] = band
        z[r:r + 1024, :] = band
"""

XARRAY = r"""
import sys, time
import xarray as xr
kind, path = sys.argv[1], sys.argv[2]
start = time.perf_counter()
if kind == "netcdf":
    values = xr.open_dataset(path)["field"].load()
else:
    values = xr.open_zarr(path, consolidated=False).load()["field"]
seconds = time.perf_counter() - start
assert values.shape[0] > 0
print(seconds)
"""


def xarray_seconds(kind, path):
    out = subprocess.run(["/usr/bin/python3", "-c", XARRAY, kind, path], check=True,
                         capture_output=True, text=True).stdout
    return float(out.split()[-1])


def floor_seconds(floor_program, kind, path):
    # the variable, or the group's array folder
    command = [floor_program, kind] + ([path, "field"] if kind == "netcdf" else [path + "/field"])
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    floor = {line.split()[0]: float(line.split()[1]) for line in out.split("\n") if line}
    return floor["read"] + floor["transform"], floor["read"], floor["transform"]


def measure_realdata(explorer, floor_program, folder, sizes, rows, open_in_window, xvfb):
    """Appends the rows of each size: ours against xarray, then against the floor."""
    for w, h in sizes:
        nc = os.path.join(folder, "real_%dx%d.nc" % (w, h))
        store = os.path.join(folder, "real_%dx%d.zarr" % (w, h))
        subprocess.run(["/usr/bin/python3", "-c", WRITE, str(w), str(h), nc, store], check=True)
        server = xvfb()
        try:
            for kind, path, label in [("netcdf", nc, "netCDF-4"), ("zarr", store, "Zarr")]:
                ours, theirs, floors = [], [], []
                for _ in range(3):
                    theirs.append(xarray_seconds(kind, path))
                    floors.append(floor_seconds(floor_program, kind, path))
                    seconds, _peak = open_in_window(explorer, folder, server.display,
                                                    os.path.basename(path))
                    ours.append(seconds)
                what = "open %s %dx%d" % (label, w, h)
                floor, read, transform = sorted(floors)[1]
                rows.append((what, statistics.median(ours), statistics.median(theirs), "s",
                             "xarray load"))
                rows.append((what, statistics.median(ours), floor, "s", "bare read+r2c"))
                print("%s: ours %s s; xarray %s s; floor read %.3f, r2c %.3f" %
                      (what, " ".join("%.3f" % s for s in ours),
                       " ".join("%.3f" % s for s in theirs), read, transform), flush=True)
        finally:
            server.stop()
            os.remove(nc)
            subprocess.run(["rm", "-rf", store], check=True)
