"""examples/dask_profiles.py on a local cluster of two worker processes: its
CSV holds every file's profile, checked against the NumPy profile of each."""
import csv
import importlib
import os
import sys

import numpy as np
import pytest
from PIL import Image

import fieldviewer as fv

from conftest import lopsided, reference_profile

EXAMPLES = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "examples")


def load_example():
    """The example as a module, imported from its folder."""
    if EXAMPLES not in sys.path:
        sys.path.insert(0, EXAMPLES)
    return importlib.import_module("dask_profiles")


def write_inputs(folder):
    """Three small lopsided fields: two PNGs and a raw field file. Returns
    the float32 arrays fv.read gives for them, by name."""
    fields = {}
    for name, (h, w), seed in [("a.png", (20, 31), 1), ("b.png", (33, 24), 2)]:
        pixels = (lopsided(h, w, seed) * 200).clip(0, 255).astype(np.uint8)
        Image.fromarray(pixels, "L").save(os.path.join(folder, name))
        fields[name] = (pixels / 255.0).astype(np.float32)
    c = lopsided(17, 40, 3)
    with open(os.path.join(folder, "c.field"), "wb") as out:
        out.write(np.array([40, 17], np.int32).tobytes() + np.flipud(c).astype("<f8").tobytes())
    fields["c.field"] = c.astype(np.float32)
    return fields


def test_profiles_of_a_folder_on_two_worker_processes(tmp_path, monkeypatch):
    distributed = pytest.importorskip("distributed")
    inputs = tmp_path / "fields"
    inputs.mkdir()
    fields = write_inputs(str(inputs))
    example = load_example()
    # the workers import the example's function by its module's name
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join(
        [os.path.abspath(EXAMPLES)] + os.environ.get("PYTHONPATH", "").split(os.pathsep)))
    out = str(tmp_path / "profiles.csv")
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        count = example.profile_folder(str(inputs), out, client, window="hann")
        # the module's own functions go to the workers as they are
        arrays = [fields[name] for name in sorted(fields)]
        direct = client.gather(client.map(fv.radial_profile, arrays, window="hann"))
    for got, cells in zip(direct, arrays):
        np.testing.assert_array_equal(got["mean_power"],
                                      fv.radial_profile(cells, window="hann")["mean_power"])
    assert count == 3
    with open(out, newline="") as f:
        rows = list(csv.DictReader(f))
    assert list(rows[0].keys()) == ["file", "frame", "bin", "radius", "period", "cells",
                                    "mean_power", "anisotropy_db"]
    assert sorted({r["file"] for r in rows}) == sorted(fields)
    for name, cells in fields.items():
        f = cells.astype(np.float64)
        h, w = f.shape
        weighted = (f - f.mean()) * np.hanning(h)[:, None] * np.hanning(w)[None, :]
        want = reference_profile(np.fft.fft2(weighted))
        mine = [r for r in rows if r["file"] == name]
        assert [int(r["bin"]) for r in mine] == want["bin"].tolist()
        assert [int(r["cells"]) for r in mine] == want["cells"].tolist()
        assert all(r["frame"] == "0" for r in mine)
        assert mine[0]["period"] == "inf"
        np.testing.assert_allclose([float(r["mean_power"]) for r in mine], want["mean_power"],
                                   rtol=1e-9, atol=1e-12 * want["mean_power"].max())
        got_anisotropy = [float(r["anisotropy_db"]) if r["anisotropy_db"] else np.nan
                          for r in mine]
        np.testing.assert_allclose(got_anisotropy, want["anisotropy_db"], rtol=1e-6, atol=1e-6)
