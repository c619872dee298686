"""fieldexplorer's headless runs of volumes and vector fields, the real
program: --volume --profile (the shell profile) and --energy-spectrum (with
its solenoidal and compressive parts), against numpy's fftn with the shells
counted by bincount here, and against fieldspectrum's CSV for the same file;
lopsided boxes of odd and even sides, components from a .npz, HDF5 datasets,
files of their own and one dataset with a component axis; stacks of volumes;
and the lines it must refuse. FIELDEXPLORER and FIELDSPECTRUM are the
programs."""
import csv
import math
import os
import subprocess

import h5py
import netCDF4
import numpy as np
import pytest

EXPLORER = os.environ["FIELDEXPLORER"]
SPECTRUM = os.environ["FIELDSPECTRUM"]

# (D, H, W): no two sides alike, odd and even along each axis
BOXES = [(36, 40, 48), (35, 40, 48), (36, 41, 33)]


def lopsided(shape, seed):
    """Noise on ramps of a steepness of their own along every axis, and a
    wave along the last: a flip or a transpose changes the spectrum."""
    a = np.random.default_rng(seed).standard_normal(shape)
    for axis, n in enumerate(shape):
        ramp = np.arange(n, dtype=np.float64) * (0.009 + 0.011 * axis) * (-1) ** axis
        a += ramp.reshape([n if k == axis else 1 for k in range(len(shape))])
    x = np.arange(shape[-1])
    a += 0.8 * np.sin(2 * np.pi * 3 * x / shape[-1])
    return a.astype(np.float32)


def frequencies(n):
    """k / n cycles per cell, k signed, divided (not times 1 / n as fftfreq
    has it) so that a radius on a shell's edge rounds as the library's."""
    k = np.arange(n)
    return np.where(k <= n // 2, k, k - n) / n


def shells(shape):
    """Shell b = floor(|f| N + 0.5) of every element of the full spectrum,
    f in cycles per cell, N the longest side."""
    n = max(shape)
    f = np.meshgrid(*[frequencies(s) for s in shape], indexing="ij")
    q = sum(g * g for g in f[::-1])  # x, y, then z: the library's order
    return np.floor(np.sqrt(q) * n + 0.5).astype(np.int64).ravel(), n


def bin_rows(b, n, columns):
    cells = np.bincount(b)
    rows = []
    for k in np.nonzero(cells)[0]:
        rows.append([int(k), k / n, math.inf if k == 0 else n / k, int(cells[k])] +
                    [c[k] for c in columns])
    return rows


def profile_reference(a):
    a = a.astype(np.float64)
    power = (np.abs(np.fft.fftn(a)) ** 2 / a.size).ravel()
    b, n = shells(a.shape)
    cells = np.bincount(b)
    safe = np.maximum(cells, 1)
    mean = np.bincount(b, power) / safe
    var = np.maximum(np.bincount(b, power * power) / safe - mean * mean, 0)
    aniso = np.where((cells > 1) & (mean != 0) & (var > 1e-6 * mean * mean),
                     10 * np.log10(np.where(var > 0, var, 1) / np.where(mean != 0, mean, 1) ** 2),
                     np.nan)
    return bin_rows(b, n, [mean, aniso])


def energy_reference(components):
    """(1/2) sum |U_i|^2 / M^2 a shell, split along the derivative's wave
    vector (a Nyquist element's component 0) into (k.U) k / |k|^2 and the
    rest; u along the last axis."""
    arrays = [c.astype(np.float64) for c in components]
    shape = arrays[0].shape
    m = arrays[0].size
    spectra = [np.fft.fftn(a) for a in arrays]
    waves = []
    for s in shape:
        f = frequencies(s)
        if s % 2 == 0:
            f[s // 2] = 0
        waves.append(2 * np.pi * f)
    k = np.meshgrid(*waves, indexing="ij")[::-1]  # along x first
    square = sum(ki * ki for ki in k)
    along = sum(ki * ui for ki, ui in zip(k, spectra))
    safe = np.where(square > 0, square, 1)
    comp = [np.where(square > 0, along * ki / safe, 0) for ki in k]
    sol = [u - c for u, c in zip(spectra, comp)]
    b, n = shells(shape)

    def energy(parts):
        return np.bincount(b, (0.5 * sum(np.abs(p) ** 2 for p in parts) / (m * m)).ravel())

    return bin_rows(b, n, [energy(spectra), energy(sol), energy(comp)])


def rows_of(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def number(text):
    return math.nan if text == "" else math.inf if text == "inf" else float(text)


PROFILE_COLUMNS = ["bin", "radius", "period", "cells", "mean_power", "anisotropy_db"]
ENERGY_COLUMNS = ["bin", "radius", "period", "cells", "energy", "solenoidal", "compressive"]


def expect_rows(got, want, columns):
    assert [list(r.keys()) for r in got[:1]] == [columns]
    assert len(got) == len(want)
    scale = {c: max(abs(w[i]) for w in want if math.isfinite(w[i])) for i, c in enumerate(columns)}
    for row, ref in zip(got, want):
        for i, c in enumerate(columns):
            value, expected = number(row[c]), ref[i]
            if not math.isfinite(expected):  # inf: the period of bin 0; nan: missing
                assert row[c] == ("inf" if math.isinf(expected) else ""), (c, row, ref)
                continue
            assert value == pytest.approx(expected, rel=1e-6, abs=1e-9 * scale[c]), (c, row, ref)


def explore(args, cwd):
    return subprocess.run([EXPLORER] + args, cwd=cwd, capture_output=True, text=True, timeout=120)


def must_run(args, cwd):
    done = explore(args, cwd)
    assert done.returncode == 0, done.stdout + done.stderr
    return done


@pytest.mark.parametrize("box", BOXES)
def test_shell_profile_against_numpy(tmp_path, box):
    a = lopsided(box, 1)
    np.save(tmp_path / "v.npy", a)
    done = must_run(["--volume", "--profile", "p.csv", "v.npy"], tmp_path)
    d, h, w = box
    assert f"a volume of {w} x {h} x {d} cells" in done.stdout
    expect_rows(rows_of(tmp_path / "p.csv"), profile_reference(a), PROFILE_COLUMNS)


def write_components(kind, arrays, folder):
    """The components as the explorer is told them, in files of `kind`."""
    if kind == "npz":
        np.savez(folder / "uvw.npz", **dict(zip("uvw", arrays)))
        return [f"uvw.npz:{','.join('uvw'[:len(arrays)])}"]
    if kind == "hdf5":
        with h5py.File(folder / "uvw.h5", "w") as f:
            for name, a in zip("uvw", arrays):
                f[name] = a
        return ["uvw.h5:" + ",".join("/" + n for n in "uvw"[:len(arrays)])]
    if kind == "files":
        names = []
        for name, a in zip("uvw", arrays):
            np.save(folder / f"{name}.npy", a)
            names.append(f"{name}.npy")
        return names
    if kind == "axis-first":
        np.save(folder / "c.npy", np.stack(arrays))
        return ["--components", "0", "c.npy"]
    if kind == "axis-last":
        np.save(folder / "c.npy", np.stack(arrays, axis=-1))
        return ["--components", "-1", "c.npy"]
    if kind == "axis-middle":
        np.save(folder / "c.npy", np.stack(arrays, axis=1))
        return ["--components", "1", "c.npy"]
    raise AssertionError(kind)


def with_gradient(arrays):
    """A curl-free part added, so that both parts of the split hold energy."""
    grid = np.indices(arrays[0].shape).astype(np.float64)
    phases = [2 * np.pi * g / n for g, n in zip(grid, arrays[0].shape)]
    potential = np.cos(phases[-1]) * np.sin(2 * phases[0])
    gradient = np.gradient(potential)[::-1]
    return [(a + 3 * g).astype(np.float32) for a, g in zip(arrays, gradient)]


@pytest.mark.parametrize("kind", ["npz", "hdf5", "files", "axis-first", "axis-last", "axis-middle"])
@pytest.mark.parametrize("box", [BOXES[1], BOXES[2]])
def test_energy_spectrum_of_a_volume_against_numpy(tmp_path, kind, box):
    arrays = with_gradient([lopsided(box, s) for s in (2, 3, 4)])
    args = write_components(kind, arrays, tmp_path)
    must_run(["--energy-spectrum", "e.csv"] + args, tmp_path)
    got = rows_of(tmp_path / "e.csv")
    expect_rows(got, energy_reference(arrays), ENERGY_COLUMNS)
    # both parts hold energy, and they add up to it
    assert sum(number(r["compressive"]) for r in got) > 0.01 * sum(number(r["energy"]) for r in got)
    for r in got:
        assert number(r["solenoidal"]) + number(r["compressive"]) == pytest.approx(
            number(r["energy"]), rel=1e-9, abs=1e-15)


@pytest.mark.parametrize("kind", ["npz", "files", "axis-first", "axis-last"])
def test_energy_spectrum_of_a_plane_against_numpy(tmp_path, kind):
    arrays = with_gradient([lopsided((41, 54), s) for s in (5, 6)])
    must_run(["--energy-spectrum", "e.csv"] + write_components(kind, arrays, tmp_path), tmp_path)
    expect_rows(rows_of(tmp_path / "e.csv"), energy_reference(arrays), ENERGY_COLUMNS)


def test_component_axis_named_by_its_netcdf_dimension(tmp_path):
    arrays = with_gradient([lopsided((37, 52), s) for s in (7, 8)])
    with netCDF4.Dataset(tmp_path / "uv.nc", "w") as nc:
        for name, n in (("component", 2), ("y", 37), ("x", 52)):
            nc.createDimension(name, n)
        nc.createVariable("velocity", "f4", ("component", "y", "x"))[:] = np.stack(arrays)
    must_run(["--energy-spectrum", "e.csv", "--components", "component", "uv.nc"], tmp_path)
    # cells as netCDF4-python gives them: a flip of the rows would change the split
    expect_rows(rows_of(tmp_path / "e.csv"), energy_reference(arrays), ENERGY_COLUMNS)


def fieldspectrum(args, cwd):
    done = subprocess.run([SPECTRUM] + args, cwd=cwd, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    return rows_of(cwd / args[1])


def same_rows(a, b):
    assert len(a) == len(b) and a and list(a[0].keys()) == list(b[0].keys())
    for x, y in zip(a, b):
        for c in x:
            assert number(x[c]) == pytest.approx(number(y[c]), rel=1e-9, abs=1e-300) or \
                (x[c] == "" and y[c] == ""), (c, x, y)


def test_same_csv_as_fieldspectrum(tmp_path):
    box = BOXES[1]
    arrays = with_gradient([lopsided(box, s) for s in (9, 10, 11)])
    with h5py.File(tmp_path / "uvw.h5", "w") as f:
        for name, a in zip("uvw", arrays):
            f[name] = a
    np.save(tmp_path / "v.npy", arrays[0])
    must_run(["--volume", "--profile", "p.csv", "v.npy"], tmp_path)
    same_rows(rows_of(tmp_path / "p.csv"),
              fieldspectrum(["--profile", "q.csv", "--volume", "v.npy"], tmp_path))
    must_run(["--energy-spectrum", "e.csv", "uvw.h5:/u,/v,/w"], tmp_path)
    same_rows(rows_of(tmp_path / "e.csv"),
              fieldspectrum(["--energy-spectrum", "f.csv", "--volume", "uvw.h5:/u,/v,/w"],
                            tmp_path))
    # 2-D frames of the same datasets: a frame column, as fieldspectrum's
    must_run(["--energy-spectrum", "e2.csv", "uvw.h5:/u,/v"], tmp_path)
    got = rows_of(tmp_path / "e2.csv")
    assert list(got[0].keys())[0] == "frame" and got[-1]["frame"] == str(box[0] - 1)
    same_rows(got, fieldspectrum(["--energy-spectrum", "f2.csv", "uvw.h5:/u,/v"], tmp_path))


def test_stack_of_volumes(tmp_path):
    stack = np.stack([lopsided((15, 12, 18), s) for s in (12, 13, 14)])
    np.save(tmp_path / "s.npy", stack)
    done = must_run(["--volume", "--profile", "p_%02d.csv", "s.npy"], tmp_path)
    assert "a stack of 3 volumes of 18 x 12 x 15 cells" in done.stdout
    for t in range(3):
        expect_rows(rows_of(tmp_path / f"p_{t:02d}.csv"), profile_reference(stack[t]),
                    PROFILE_COLUMNS)
    must_run(["--volume", "--profile", "all.csv", "s.npy"], tmp_path)
    rows = rows_of(tmp_path / "all.csv")
    assert sorted({r["frame"] for r in rows}) == ["0", "1", "2"]
    one = [{k: v for k, v in r.items() if k != "frame"} for r in rows if r["frame"] == "2"]
    expect_rows(one, profile_reference(stack[2]), PROFILE_COLUMNS)
    must_run(["--volume", "--profile", "one.csv", "--frame", "1", "s.npy"], tmp_path)
    expect_rows(rows_of(tmp_path / "one.csv"), profile_reference(stack[1]), PROFILE_COLUMNS)


def refusal_files(folder):
    volume = lopsided((6, 5, 7), 20)
    np.save(folder / "v.npy", volume)
    np.save(folder / "w8.npy", lopsided((6, 5, 8), 21))
    np.save(folder / "plane.npy", lopsided((5, 7), 22))
    np.save(folder / "plane2.npy", lopsided((5, 7), 23))
    np.save(folder / "plane3.npy", lopsided((5, 7), 24))
    np.savez(folder / "uvw.npz", u=volume, v=volume, w=volume, q=volume)
    np.save(folder / "c4.npy", np.stack([volume] * 4))
    with netCDF4.Dataset(folder / "z.nc", "w") as nc:
        for d, n in zip(("z", "y", "x"), volume.shape):
            nc.createDimension(d, n)
        nc.createVariable("field", "f4", ("z", "y", "x"))[:] = volume


# (arguments, exit status, words the message must hold)
REFUSALS = [
    (["--energy-spectrum", "o.csv", "--volume", "uvw.npz:u,v"], 1, "three components"),
    (["--energy-spectrum", "o.csv", "uvw.npz:u,v,w,q"], 1, "two components"),
    (["--energy-spectrum", "o.csv", "uvw.npz:u"], 1, "FILE:/u,/v"),
    (["--energy-spectrum", "o.csv", "v.npy", "w8.npy", "v.npy"], 1, "w8.npy"),
    (["--energy-spectrum", "o.csv", "plane.npy", "plane2.npy", "plane3.npy"], 1,
     "holds one 2-D field"),
    (["--energy-spectrum", "o.csv", "--components", "0", "c4.npy"], 1, "not 4"),
    (["--energy-spectrum", "o.csv", "--components", "4", "c4.npy"], 1, "not one of them"),
    (["--energy-spectrum", "o.csv", "--components", "time", "c4.npy"], 1, "no dimension named"),
    (["--energy-spectrum", "o.csv", "--components", "0", "plane.npy"], 1, "one 2-D field"),
    (["--volume", "--profile", "o.csv", "plane.npy"], 1, "holds one 2-D field"),
    (["--volume", "--profile", "o.csv", "--frame", "1", "v.npy"], 1, "volume 1 is not"),
    (["--volume", "--profile", "o.csv", "missing.npy"], 1, "missing.npy"),
    (["--components", "0", "--profile", "o.csv", "c4.npy"], 2, "needs --energy-spectrum"),
    (["--energy-spectrum", "o.csv", "--profile", "p.csv", "uvw.npz:u,v,w"], 2, "alone"),
    (["--volume", "--save", "picture=o.png", "v.npy"], 2, "--save"),
    (["--volume", "--profile", "o.csv", "v.npy", "v.npy"], 2, "one file"),
    (["--volume", "--profile", "o.csv", "--live", "s"], 2, "--live"),
    # a mask weighs a 2-D spectrum: refused on a volume, however it is taken
    (["--volume", "--mask", "m.png", "--profile", "o.csv", "v.npy"], 1,
     "Cannot apply the mask m.png: a mask weighs a 2-D spectrum"),
    (["--mask", "m.png", "--profile", "o.csv", "z.nc"], 1, "a volume's spectrum is 3-D"),
    (["--mask", "m.png", "--energy-spectrum", "o.csv", "uvw.npz:u,v,w"], 1,
     "a volume's spectrum is 3-D"),
    (["--mask", "m.png", "--save", "picture=o.png", "z.nc"], 1, "a volume's spectrum is 3-D"),
]


@pytest.mark.parametrize("args,status,words", REFUSALS, ids=[" ".join(r[0]) for r in REFUSALS])
def test_refusals(tmp_path, args, status, words):
    refusal_files(tmp_path)
    before = sorted(os.listdir(tmp_path))
    done = explore(args, tmp_path)
    assert done.returncode == status, done.stdout + done.stderr
    assert words in done.stdout + done.stderr
    # nothing written, not even half a file
    assert sorted(os.listdir(tmp_path)) == before


def radial_reference(a):
    """The 2-D profile of every frame of a (T, H, W) stack, as the shell
    profile of a volume of depth 1 gives it."""
    return [profile_reference(frame[None, :, :]) for frame in a]


# (how the file is written, dimensions, coordinates, taken as a volume)
NETCDF_LAYOUTS = [
    ("xarray", ("time", "y", "x"), {}, False),
    ("xarray", ("z", "y", "x"), {}, True),
    ("xarray", ("depth", "lat", "lon"), {"depth": {}}, True),
    ("netCDF4", ("lev", "y", "x"), {}, True),
    ("netCDF4", ("level", "y", "x"), {"level": {}}, True),
    ("netCDF4", ("p", "y", "x"), {"p": {"positive": "down"}}, True),
    ("xarray", ("s", "y", "x"), {"s": {"axis": "Z"}}, True),
    ("netCDF4", ("s", "y", "x"), {"s": {"axis": "X"}}, False),
    ("netCDF4", ("band", "y", "x"), {}, False),
]


def write_netcdf(path, how, dims, coords, a):
    if how == "xarray":
        import xarray as xr
        coordinates = {d: (d, np.arange(a.shape[i], dtype=np.float64), coords[d])
                       for i, d in enumerate(dims) if d in coords}
        xr.Dataset({"field": (dims, a)}, coords=coordinates).to_netcdf(path)
        return
    with netCDF4.Dataset(path, "w") as nc:
        for d, n in zip(dims, a.shape):
            nc.createDimension(d, n)
            if d in coords:
                c = nc.createVariable(d, "f8", (d,))
                c[:] = np.arange(n)
                for key, value in coords[d].items():
                    c.setncattr(key, value)
        nc.createVariable("field", "f4", dims)[:] = a


@pytest.mark.parametrize("how,dims,coords,volume", NETCDF_LAYOUTS,
                         ids=[f"{r[0]}-{','.join(r[1])}-{r[3]}" for r in NETCDF_LAYOUTS])
def test_stack_or_volume_by_the_netcdf_dimensions(tmp_path, how, dims, coords, volume):
    a = lopsided((9, 10, 13), 30)
    write_netcdf(tmp_path / "f.nc", how, dims, coords, a)
    done = must_run(["--profile", "p.csv", "f.nc"], tmp_path)
    rows = rows_of(tmp_path / "p.csv")
    if volume:
        assert "a volume of 13 x 10 x 9 cells" in done.stdout, done.stdout
        expect_rows(rows, profile_reference(a), PROFILE_COLUMNS)
    else:
        assert "Stack of 9 frames of 13 x 10 cells" in done.stdout, done.stdout
        assert "volume" not in done.stdout
        wanted = radial_reference(a)
        for t in (0, 8):
            one = [{k: v for k, v in r.items() if k != "frame"} for r in rows
                   if r["frame"] == str(t)]
            expect_rows(one, wanted[t], PROFILE_COLUMNS)


def test_four_axes_are_a_stack_of_volumes_without_being_told(tmp_path):
    stack = np.stack([lopsided((7, 12, 9), s) for s in (40, 41)])
    np.save(tmp_path / "s.npy", stack)
    done = must_run(["--profile", "p%d.csv", "s.npy"], tmp_path)
    assert "a stack of 2 volumes of 9 x 12 x 7 cells" in done.stdout
    for t in range(2):
        expect_rows(rows_of(tmp_path / f"p{t}.csv"), profile_reference(stack[t]), PROFILE_COLUMNS)


def test_a_three_axis_npy_stays_a_stack_of_frames(tmp_path):
    a = lopsided((4, 10, 13), 42)
    np.save(tmp_path / "f.npy", a)
    done = must_run(["--profile", "p.csv", "f.npy"], tmp_path)
    assert "Stack of 4 frames" in done.stdout and "volume" not in done.stdout
    rows = rows_of(tmp_path / "p.csv")
    assert sorted({r["frame"] for r in rows}) == ["0", "1", "2", "3"]


def test_shell_profile_through_a_hann_window_in_3d(tmp_path):
    a = lopsided((11, 14, 17), 50)
    np.save(tmp_path / "v.npy", a)
    must_run(["--volume", "--window", "hann", "--profile", "p.csv", "v.npy"], tmp_path)
    d, h, w = a.shape
    window = np.hanning(d)[:, None, None] * np.hanning(h)[None, :, None] * np.hanning(w)
    windowed = (a.astype(np.float64) - a.astype(np.float64).mean()) * window
    expect_rows(rows_of(tmp_path / "p.csv"), profile_reference(windowed), PROFILE_COLUMNS)
