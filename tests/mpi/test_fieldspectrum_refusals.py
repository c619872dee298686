"""fieldspectrum refusing what it cannot do, under mpirun with
FIELDSPECTRUM_RANKS ranks, or without mpirun when it is 0: every rank ends with a
non-zero status within the deadline (none is left waiting), the message
comes once, from rank 0, and names what is wrong, and no CSV (nor a part of
one) is left. And --help, which every rank takes, printed once."""
import os

import h5py
import numpy as np
import pytest

import mpirun

PROGRAM = os.environ["FIELDSPECTRUM"]
RANKS = int(os.environ.get("FIELDSPECTRUM_RANKS", "2")) or None


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("inputs")
    rng = np.random.default_rng(5)
    np.save(folder / "plane.npy", rng.standard_normal((10, 12)).astype(np.float32))
    np.save(folder / "volume.npy", rng.standard_normal((9, 10, 12)).astype(np.float32))
    np.save(folder / "stack4.npy", rng.standard_normal((2, 3, 4, 5)).astype(np.float32))
    with h5py.File(folder / "flow.h5", "w") as f:
        f["u"] = rng.standard_normal((7, 8, 16))
        f["v"] = rng.standard_normal((7, 8, 16))
        f["w"] = rng.standard_normal((7, 8, 15))
        f["four"] = rng.standard_normal((2, 3, 4, 5))
    # a header that promises 9 planes, a file that holds 5
    data = open(folder / "volume.npy", "rb").read()
    open(folder / "short.npy", "wb").write(data[:len(data) - 4 * 10 * 12 * 4])
    return folder


# (name, arguments, status, what the message says)
REFUSED = [
    ("absent file", ["--volume", "--profile", "p.csv", "absent.npy"], 1,
     "Cannot read absent.npy: cannot open it"),
    ("2-D file as a volume", ["--volume", "--profile", "p.csv", "plane.npy"], 1,
     "holds one 2-D field of 12 x 10 cells; --volume reads a 3-D dataset"),
    ("components of different shapes", ["--volume", "--energy-spectrum", "p.csv",
                                        "flow.h5:/u,/v,/w"], 1,
     "flow.h5:/w: it holds 15 x 8 x 7 cells, but flow.h5:/u holds 16 x 8 x 7"),
    ("dataset not there", ["--volume", "--profile", "p.csv", "flow.h5:/density"], 1,
     "/density"),
    ("a component not there", ["--volume", "--energy-spectrum", "p.csv", "flow.h5:/u,/v,/q"], 1,
     "/q"),
    ("output folder not there", ["--volume", "--profile", "no/such/p.csv", "volume.npy"], 1,
     "Cannot write no/such/p.csv: there is no folder no/such"),
    ("4-D HDF5 dataset", ["--volume", "--profile", "p.csv", "flow.h5:/four"], 1, "4-D dataset"),
    ("volume past the stack", ["--volume", "--frame", "2", "--profile", "p.csv", "stack4.npy"], 1,
     "it holds 2 volumes, and volume 2 is not one of them"),
    ("frame past the stack", ["--frame", "9", "--profile", "p.csv", "volume.npy"], 1,
     "it holds 9 frames, and frame 9 is not one of them"),
    ("planes past the file's end", ["--volume", "--profile", "p.csv", "short.npy"], 1,
     "of the volume)"),
    ("frames past the file's end", ["--profile", "p.csv", "short.npy"], 1, "its frame 5 reaches"),
    ("three components on frames", ["--energy-spectrum", "p.csv", "flow.h5:/u,/v,/w"], 2,
     "three components make a volume's vector field: add --volume"),
    ("two components on a volume", ["--volume", "--energy-spectrum", "p.csv", "flow.h5:/u,/v"], 2,
     "needs three components (u, v, w), not 2"),
    ("no kind", ["volume.npy"], 2, "give --profile OUT.csv or --energy-spectrum OUT.csv"),
    ("two kinds", ["--profile", "a.csv", "--energy-spectrum", "b.csv", "volume.npy"], 2,
     "give one of --profile and --energy-spectrum, once"),
    ("two frame numbers", ["--volume", "--profile", "p_%d_%d.csv", "stack4.npy"], 2,
     "more than one frame number"),
    ("unknown option", ["--volumes", "--profile", "p.csv", "volume.npy"], 2,
     "unknown option --volumes"),
    ("frame not a number", ["--frame", "x", "--profile", "p.csv", "volume.npy"], 2,
     "--frame needs a frame number from 0"),
    ("no file", ["--profile", "p.csv"], 2, "give the file to read"),
]


def leftovers(folder):
    return sorted(n for n in os.listdir(folder) if n.endswith(".csv") or ".part-" in n)


@pytest.mark.parametrize("name,args,status,says", REFUSED, ids=[c[0] for c in REFUSED])
def test_refused(inputs, name, args, status, says):
    before = leftovers(inputs)
    got, out, err = mpirun.run([PROGRAM] + args, ranks=RANKS, cwd=inputs)
    assert got != 124, err
    # under mpirun, the status of the ranks, which all end alike
    assert got == status, err
    assert err.count("fieldspectrum:") == 1, "the message comes once, from rank 0:\n" + err
    assert says in err, err
    assert leftovers(inputs) == before


def test_help_once_and_status_0(inputs):
    got, out, err = mpirun.run([PROGRAM, "--help"], ranks=RANKS, cwd=inputs)
    assert got == 0, err
    assert out.count("usage: fieldspectrum") == 1, out
    assert "--volume" in out and "default" in out
