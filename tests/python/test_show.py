"""fv.show starts the real explorer on the array without waiting for it. The
explorer's --save option makes it write a view and end without a window, the
sign the test waits for."""
import os
import subprocess
import time

import numpy as np
import pytest
from PIL import Image

import fieldviewer as fv
from conftest import lopsided


def test_show_starts_the_explorer_on_the_array(tmp_path):
    if fv.explorer_program() is None:
        pytest.skip("no fieldexplorer in this build")
    a = lopsided(21, 34)
    a[:3, :] = 1.0  # a bright band along the top of the picture
    saved = tmp_path / "picture.png"
    process = fv.show(a, ["--save", "picture=%s" % saved], stdout=subprocess.PIPE,
                      stderr=subprocess.PIPE)
    assert isinstance(process, subprocess.Popen)
    out, err = process.communicate(timeout=120)
    assert process.returncode == 0, err.decode()
    with Image.open(saved) as picture:
        assert picture.size == (34, 21)
        grey = np.asarray(picture.convert("L"), dtype=np.float64)
    # the band is at the top of the picture the explorer shows
    assert grey[:3].mean() > grey[5:].mean() + 20


def test_show_removes_its_temporary_file_when_the_explorer_ends(tmp_path):
    if fv.explorer_program() is None:
        pytest.skip("no fieldexplorer in this build")
    process = fv.show(np.eye(6), ["--save", "picture=%s" % (tmp_path / "p.png")],
                      stdout=subprocess.DEVNULL)
    field_file = process.args[-1]
    assert field_file.endswith(".field")
    process.wait(timeout=120)
    deadline = time.monotonic() + 30  # the cleaner thread follows the process's end
    while os.path.exists(field_file) and time.monotonic() < deadline:
        time.sleep(0.02)
    assert not os.path.exists(field_file)


def test_show_without_an_explorer_raises(monkeypatch):
    monkeypatch.setenv("FIELDVIEWER_EXPLORER", "/nonexistent/fieldexplorer")
    with pytest.raises(FileNotFoundError):
        fv.show(np.ones((4, 4)))


def test_show_refuses_a_wrong_array_before_starting_anything():
    with pytest.raises(ValueError):
        fv.show(np.ones(5))
