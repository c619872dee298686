"""fv.show starts the real explorer on the array without waiting for it. The
explorer's --save option makes it write a view and end without a window, the
sign the test waits for."""
import os
import shutil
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


@pytest.mark.parametrize("origin, top_row", [("upper", 0), ("lower", -1), (None, 0)])
def test_origin_says_which_row_of_the_array_is_at_the_top(tmp_path, origin, top_row):
    if fv.explorer_program() is None:
        pytest.skip("no fieldexplorer in this build")
    a = lopsided(23, 36, seed=3)
    a[0, :] = 2.0  # row 0 of the array: the brightest
    saved = tmp_path / "picture.png"
    options = {} if origin is None else {"origin": origin}
    process = fv.show(a, ["--save", "picture=%s" % saved], stdout=subprocess.PIPE,
                      stderr=subprocess.PIPE, **options)
    _, err = process.communicate(timeout=120)
    assert process.returncode == 0, err.decode()
    with Image.open(saved) as picture:
        assert picture.size == (36, 23)
        grey = np.asarray(picture.convert("L"), dtype=np.float64)
    # the picture's rows against the array's, as imshow would put them
    shown = a if top_row == 0 else a[::-1]
    other = a[::-1] if top_row == 0 else a
    right = np.corrcoef(grey.ravel(), shown.ravel())[0, 1]
    wrong = np.corrcoef(grey.ravel(), other.ravel())[0, 1]
    assert right > 0.99 and wrong < 0.9, (right, wrong)


def test_show_refuses_a_wrong_origin_before_starting_anything():
    for origin in ["top", "Upper", None, 0]:
        with pytest.raises(ValueError):
            fv.show(np.ones((4, 4)), origin=origin)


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


def start_xvfb():
    """An Xvfb of its own on a free display; (process, display)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    return xvfb, ":" + number


def test_show_opens_the_window_and_returns_while_it_stays_open():
    if fv.explorer_program() is None or shutil.which("Xvfb") is None or \
            shutil.which("xdotool") is None:
        pytest.skip("needs fieldexplorer, Xvfb and xdotool")
    xvfb, display = start_xvfb()
    process = None
    try:
        env = dict(os.environ, DISPLAY=display)
        process = fv.show(lopsided(30, 52), env=env, stdout=subprocess.DEVNULL)
        # the sign: the explorer's window is mapped on the display
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                "Field Explorer"], env=env, capture_output=True, text=True,
                               timeout=60)
        assert found.returncode == 0 and found.stdout.split()
        assert process.poll() is None  # show returned; the explorer goes on
        field_file = process.args[-1]
        assert os.path.exists(field_file)
    finally:
        if process is not None:
            process.terminate()
            process.wait(timeout=30)
        xvfb.terminate()
        xvfb.wait(timeout=30)
