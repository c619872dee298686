"""fieldspectrum, the real program under mpirun with FIELDSPECTRUM_RANKS ranks
(1, 2 and 3: 3 divides none of the depths, so the slabs are uneven, and the
last rank of a 4-plane volume holds none; 0: without mpirun), its CSV against numpy's fftn and
the shell formula written in spectrum_reference.py: lopsided volumes from
.npy, HDF5 and FITS, vector fields from HDF5 datasets, a .npz and files of
their own, stacks of 2-D frames and stacks of volumes in one CSV or a file a
frame. FIELDSPECTRUM is the program."""
import csv
import math
import os

import h5py
import numpy as np
import pytest
from astropy.io import fits

import mpirun
import spectrum_reference as reference

PROGRAM = os.environ["FIELDSPECTRUM"]
RANKS = int(os.environ.get("FIELDSPECTRUM_RANKS", "1")) or None


def lopsided(shape, seed):
    """Noise with a slope of its own size along every axis and a wave along
    the first, so that no two axes look alike."""
    rng = np.random.default_rng(seed)
    grid = np.indices(shape).astype(np.float64)
    slopes = [0.013, -0.021, 0.034, 0.008][-len(shape):]
    a = sum(s * g for s, g in zip(slopes, grid)) + rng.standard_normal(shape)
    a += 0.7 * np.sin(2 * np.pi * 2 * grid[-1] / shape[-1])
    return a.astype(np.float32)


def with_gradient(components):
    """A curl-free part added: the gradient of a smooth potential, so that
    both parts of the split hold energy."""
    shape = components[0].shape
    grid = np.indices(shape).astype(np.float64)
    phases = [2 * np.pi * g / n for g, n in zip(grid, shape)]
    potential = np.cos(phases[-1]) * np.sin(2 * phases[0])
    gradient = np.gradient(potential)[::-1]  # along x (the last axis) first
    return [(c + 3 * g).astype(np.float32) for c, g in zip(components, gradient)]


def run(args, cwd, ranks=RANKS):
    return mpirun.run([PROGRAM] + list(args), ranks=ranks, cwd=cwd)


def rows_of(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def number(text):
    return math.inf if text == "inf" else float(text)


def expect_rows(got, want, columns, where):
    """got: the CSV's rows; want: reference rows (bin, radius, period, cells,
    *columns); floats to 1e-9 of the largest, bins and cells exact."""
    assert [int(r["bin"]) for r in got] == [w[0] for w in want], where
    assert [int(r["cells"]) for r in got] == [w[3] for w in want], where
    scale = max(abs(w[4]) for w in want)
    for r, w in zip(got, want):
        assert number(r["radius"]) == pytest.approx(w[1], rel=1e-11), where
        assert number(r["period"]) == pytest.approx(w[2], rel=1e-11), where
        for i, column in enumerate(columns):
            expected = w[4 + i]
            if expected is None:
                assert r[column] == "", "%s bin %s %s" % (where, r["bin"], column)
            elif column == "anisotropy_db":
                assert number(r[column]) == pytest.approx(expected, abs=1e-7), where
            else:
                assert abs(number(r[column]) - expected) <= 1e-9 * scale, \
                    "%s bin %s %s: %s, not %r" % (where, r["bin"], column, r[column], expected)


PROFILE = ["mean_power", "anisotropy_db"]
ENERGY = ["energy", "solenoidal", "compressive"]


def expect_written(status, out, err, path):
    assert status == 0, "status %d\n%s\n%s" % (status, out, err)
    assert os.path.exists(path), out + err
    assert not [n for n in os.listdir(os.path.dirname(path)) if ".part-" in n]


@pytest.mark.parametrize("shape", [(9, 10, 12), (7, 8, 16), (4, 6, 5)])
def test_shell_profile_of_a_npy_volume(tmp_path, shape):
    a = lopsided(shape, seed=sum(shape))
    np.save(tmp_path / "v.npy", a)
    status, out, err = run(["--volume", "--profile", "p.csv", "v.npy"], tmp_path)
    expect_written(status, out, err, str(tmp_path / "p.csv"))
    with open(tmp_path / "p.csv") as f:
        assert f.readline() == "bin,radius,period,cells,mean_power,anisotropy_db\n"
    expect_rows(rows_of(tmp_path / "p.csv"), reference.shell_profile(a), PROFILE, str(shape))


def test_shell_profile_of_hdf5_and_fits_volumes(tmp_path):
    a = lopsided((7, 8, 16), seed=3)
    b = lopsided((9, 10, 12), seed=4).astype(np.float64)
    with h5py.File(tmp_path / "run.h5", "w") as f:
        f.create_dataset("fields/density", data=a, chunks=(3, 4, 16))
    fits.PrimaryHDU(b).writeto(tmp_path / "cube.fits")
    os.mkdir(tmp_path / "out")
    cube = fits.getdata(tmp_path / "cube.fits")
    for name, array in (("run.h5:/fields/density", a), ("cube.fits", cube)):
        status, out, err = run(["--volume", "--profile", "out/p.csv", name], tmp_path)
        expect_written(status, out, err, str(tmp_path / "out" / "p.csv"))
        expect_rows(rows_of(tmp_path / "out" / "p.csv"), reference.shell_profile(array), PROFILE,
                    name)


def test_energy_spectrum_of_vector_fields(tmp_path):
    shape = (7, 8, 16)
    u, v, w = with_gradient([lopsided(shape, seed) for seed in (11, 12, 13)])
    with h5py.File(tmp_path / "flow.h5", "w") as f:
        f["u"], f["v"], f["w"] = u, v, w
    np.savez(tmp_path / "flow.npz", u=u, v=v, w=w)
    for name, array in (("u", u), ("v", v), ("w", w)):
        fits.PrimaryHDU(array).writeto(tmp_path / ("%s.fits" % name))
    want = reference.energy_spectrum([u, v, w])
    compressive = sum(row[6] for row in want)
    assert compressive > 0.1 * sum(row[4] for row in want), "the fixture's split is not lopsided"
    inputs = {
        "hdf5": ["flow.h5:/u,/v,/w"],
        "npz": ["flow.npz:u,v,w"],
        # astropy's arrays, whose row 0 is the FITS file's first row, as the volume reader lays them
        "fits files": ["u.fits", "v.fits", "w.fits"],
    }
    for kind, names in inputs.items():
        out_name = "e_%s.csv" % kind.replace(" ", "_")
        status, out, err = run(["--energy-spectrum", out_name, "--volume"] + names, tmp_path)
        expect_written(status, out, err, str(tmp_path / out_name))
        with open(tmp_path / out_name) as f:
            assert f.readline() == "bin,radius,period,cells,energy,solenoidal,compressive\n"
        expect_rows(rows_of(tmp_path / out_name), want, ENERGY, kind)


def test_stack_of_volumes_in_one_csv_or_a_file_each(tmp_path):
    stack = np.stack([lopsided((5, 6, 7), seed) for seed in (21, 22, 23)])
    np.save(tmp_path / "stack.npy", stack)
    np.save(tmp_path / "stackf.npy", np.asfortranarray(stack))
    want = [reference.shell_profile(volume) for volume in stack]
    for name in ("stack.npy", "stackf.npy"):
        status, out, err = run(["--volume", "--profile", "all.csv", name], tmp_path)
        expect_written(status, out, err, str(tmp_path / "all.csv"))
        with open(tmp_path / "all.csv") as f:
            assert f.readline() == "frame,bin,radius,period,cells,mean_power,anisotropy_db\n"
        rows = rows_of(tmp_path / "all.csv")
        assert sorted({int(r["frame"]) for r in rows}) == [0, 1, 2]
        for t in range(3):
            expect_rows([r for r in rows if r["frame"] == str(t)], want[t], PROFILE, "%s %d" % (name, t))
    status, out, err = run(["--volume", "--profile", "one_%02d.csv", "stack.npy"], tmp_path)
    for t in range(3):
        expect_written(status, out, err, str(tmp_path / ("one_%02d.csv" % t)))
        expect_rows(rows_of(tmp_path / ("one_%02d.csv" % t)), want[t], PROFILE, "file %d" % t)
    status, out, err = run(["--volume", "--frame", "1", "--profile", "second.csv", "stack.npy"],
                           tmp_path)
    expect_written(status, out, err, str(tmp_path / "second.csv"))
    with open(tmp_path / "second.csv") as f:
        assert f.readline().startswith("bin,")
    expect_rows(rows_of(tmp_path / "second.csv"), want[1], PROFILE, "--frame 1")


def test_frames_of_a_3d_dataset_by_default(tmp_path):
    frames = lopsided((5, 10, 12), seed=31)
    np.save(tmp_path / "frames.npy", frames)
    status, out, err = run(["--profile", "frames.csv", "frames.npy"], tmp_path)
    expect_written(status, out, err, str(tmp_path / "frames.csv"))
    rows = rows_of(tmp_path / "frames.csv")
    for t in range(5):
        expect_rows([r for r in rows if r["frame"] == str(t)], reference.radial_profile(frames[t]),
                    PROFILE, "frame %d" % t)
    # the energy spectrum of (u, v) on each frame
    u, v = with_gradient([lopsided((3, 10, 12), seed) for seed in (32, 33)])
    with h5py.File(tmp_path / "plane.h5", "w") as f:
        f["u"], f["v"] = u, v
    status, out, err = run(["--energy-spectrum", "plane.csv", "--frame", "2", "plane.h5:/u,/v"],
                           tmp_path)
    expect_written(status, out, err, str(tmp_path / "plane.csv"))
    expect_rows(rows_of(tmp_path / "plane.csv"), reference.energy_spectrum([u[2], v[2]]), ENERGY,
                "plane frame 2")


def write_netcdf(path, dims, arrays):
    """netCDF4-python's file of `arrays` (name: array) along `dims`."""
    import netCDF4
    with netCDF4.Dataset(path, "w") as nc:
        for d, n in zip(dims, next(iter(arrays.values())).shape):
            nc.createDimension(d, n)
        for name, a in arrays.items():
            nc.createVariable(name, "f4", dims)[:] = a


def explorer_rows(args, cwd):
    """The explorer's headless CSV of the same line, or None when it is not built."""
    explorer = os.environ.get("FIELDEXPLORER")
    if not explorer:
        return None
    import subprocess
    done = subprocess.run([explorer] + args, cwd=cwd, capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    return rows_of(os.path.join(cwd, args[args.index("--profile") + 1]))


def same_csv(got, want, where):
    assert [r["bin"] for r in got] == [r["bin"] for r in want], where
    for a, b in zip(got, want):
        assert a.keys() == b.keys(), where
        for k in a:
            if a[k] == "" or b[k] == "":
                assert a[k] == b[k], "%s bin %s %s" % (where, a["bin"], k)
            else:
                assert number(a[k]) == pytest.approx(number(b[k]), rel=1e-9, abs=1e-12), where


# (dimensions of the netCDF file, taken as a volume)
NETCDF_DEPTHS = [
    (("z", "y", "x"), True),
    (("depth", "lat", "lon"), True),
    (("lev", "y", "x"), True),
    (("time", "y", "x"), False),
    (("band", "y", "x"), False),
]


@pytest.mark.parametrize("dims,volume", NETCDF_DEPTHS,
                         ids=["%s-%s" % (",".join(r[0]), r[1]) for r in NETCDF_DEPTHS])
def test_netcdf_depth_makes_a_volume_without_volume(tmp_path, dims, volume):
    a = lopsided((9, 10, 13), seed=61)
    write_netcdf(tmp_path / "f.nc", dims, {"field": a})
    status, out, err = run(["--profile", "p.csv", "f.nc"], tmp_path)
    expect_written(status, out, err, str(tmp_path / "p.csv"))
    rows = rows_of(tmp_path / "p.csv")
    if volume:
        assert "frame" not in rows[0]
        expect_rows(rows, reference.shell_profile(a), PROFILE, str(dims))
        # the explorer's headless run of the same file, told it is a volume
        explorer = explorer_rows(["--volume", "--profile", "q.csv", "f.nc"], str(tmp_path))
        if explorer is not None:
            same_csv(rows, explorer, "explorer's CSV")
    else:
        assert sorted({int(r["frame"]) for r in rows}) == list(range(9))
        for t in (0, 4, 8):
            expect_rows([r for r in rows if r["frame"] == str(t)],
                        reference.radial_profile(a[t]), PROFILE, "%s frame %d" % (dims, t))


def test_netcdf_depth_takes_three_components_and_four_axes(tmp_path):
    shape = (7, 8, 11)
    u, v, w = with_gradient([lopsided(shape, seed) for seed in (62, 63, 64)])
    write_netcdf(tmp_path / "uvw.nc", ("z", "y", "x"), {"u": u, "v": v, "w": w})
    status, out, err = run(["--energy-spectrum", "e.csv", "uvw.nc:/u,/v,/w"], tmp_path)
    expect_written(status, out, err, str(tmp_path / "e.csv"))
    expect_rows(rows_of(tmp_path / "e.csv"), reference.energy_spectrum([u, v, w]), ENERGY,
                "u, v, w along z")
    # two components of a volume are not its vector field
    status, out, err = run(["--energy-spectrum", "e2.csv", "uvw.nc:/u,/v"], tmp_path)
    assert status == 1 and "needs three components (u, v, w), not 2" in err, out + err
    assert not os.path.exists(tmp_path / "e2.csv")
    # a 4-D array is a stack of volumes
    stack = np.stack([lopsided((5, 6, 7), seed) for seed in (65, 66)])
    np.save(tmp_path / "s.npy", stack)
    status, out, err = run(["--profile", "s.csv", "s.npy"], tmp_path)
    expect_written(status, out, err, str(tmp_path / "s.csv"))
    rows = rows_of(tmp_path / "s.csv")
    for t in range(2):
        expect_rows([r for r in rows if r["frame"] == str(t)], reference.shell_profile(stack[t]),
                    PROFILE, "volume %d" % t)
