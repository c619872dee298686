"""The must-fail table: wrong arguments raise what a NumPy user expects, with
the library's message, and never end the interpreter."""
import multiprocessing
import os

import numpy as np
import pytest

import fieldviewer as fv

GOOD = np.ones((6, 7))

VALUE_ERRORS = [
    ("complex", lambda: fv.radial_profile(np.ones((4, 4), complex)), "complex"),
    ("object", lambda: fv.periodic_smooth(np.array([[1, "a"], [2, 3]], object)), "object"),
    ("text", lambda: fv.windowed(np.array([["a", "b"]]), "hann"), "fieldviewer takes real"),
    ("1-D", lambda: fv.periodic_smooth(np.ones(5)), "1 dimension"),
    ("4-D", lambda: fv.radial_profile(np.ones((2, 2, 2, 2))), "4 dimension"),
    ("stack where one frame", lambda: fv.periodic_smooth(np.ones((2, 3, 3))), "(H, W)"),
    ("empty", lambda: fv.filtered(np.ones((0, 5)), lowpass=4), "empty"),
    ("window hanning", lambda: fv.windowed(GOOD, "hanning"),
     'unknown window "hanning" (hann, blackman, tukey[:A] or kaiser[:B])'),
    ("window parameter", lambda: fv.radial_profile(GOOD, window="kaiser:200"), "[0, 100]"),
    ("window 1e3", lambda: fv.radial_profile(GOOD, window="tukey:1e3"), "not a decimal number"),
    ("hann:2", lambda: fv.windowed(GOOD, "hann:2"), "takes no parameter"),
    ("window and periodic", lambda: fv.radial_profile(GOOD, window="hann", periodic_smooth=True),
     "not both"),
    ("negative period", lambda: fv.filtered(GOOD, lowpass=-3), "lowpass"),
    ("nan period", lambda: fv.filtered(GOOD, highpass=float("nan")), "highpass"),
    ("band order", lambda: fv.filtered(GOOD, bandpass=(16, 4)), "bandpass"),
    ("band of three", lambda: fv.filtered(GOOD, bandpass=(1, 2, 3)), "two periods"),
    ("two filters", lambda: fv.filtered(GOOD, lowpass=4, highpass=8), "one of"),
    ("shape", lambda: fv.filtered(GOOD, lowpass=4, shape="box"), "box"),
    ("order too high", lambda: fv.filtered(GOOD, lowpass=4, shape="butterworth", order=99), "99"),
    ("order of gaussian", lambda: fv.filtered(GOOD, lowpass=4, order=3), "order"),
    ("mask size", lambda: fv.filtered(GOOD, mask=np.ones((7, 6))), "mask has 7 x 6"),
    ("negative frame", lambda: fv.read("x.png", frame=-1), "frame -1"),
    ("write kind", lambda: fv.write("out.bmp", GOOD), "out.bmp"),
    ("write 3-D", lambda: fv.write("out.png", np.ones((2, 3, 3))), "(H, W)"),
]


@pytest.mark.parametrize("name,call,words", VALUE_ERRORS, ids=[c[0] for c in VALUE_ERRORS])
def test_value_errors(name, call, words):
    with pytest.raises(ValueError) as caught:
        call()
    assert words in str(caught.value)


TYPE_ERRORS = [
    ("window number", lambda: fv.windowed(GOOD, 3)),
    ("period text", lambda: fv.filtered(GOOD, lowpass="8")),
    ("shape number", lambda: fv.filtered(GOOD, lowpass=8, shape=2)),
    ("path number", lambda: fv.read(3)),
]


@pytest.mark.parametrize("name,call", TYPE_ERRORS, ids=[c[0] for c in TYPE_ERRORS])
def test_type_errors(name, call):
    with pytest.raises(TypeError):
        call()


def test_missing_file_is_file_not_found_naming_it(tmp_path):
    path = str(tmp_path / "missing.png")
    with pytest.raises(FileNotFoundError) as caught:
        fv.read(path)
    assert caught.value.filename == path and path in str(caught.value)


def test_unreadable_files_are_os_errors_naming_them(tmp_path):
    cases = {"short.field": b"\x01", "broken.png": b"\x89PNG\r\n\x1a\nrubbish",
             "empty.png": b""}
    for name, content in cases.items():
        path = tmp_path / name
        path.write_bytes(content)
        with pytest.raises(OSError) as caught:
            fv.read(path)
        assert not isinstance(caught.value, FileNotFoundError)
        assert str(path) in str(caught.value)
    with pytest.raises(OSError) as caught:
        fv.read(tmp_path)
    assert str(tmp_path) in str(caught.value)


def test_a_field_of_no_finite_cell_is_refused(tmp_path):
    path = tmp_path / "nan.field"
    path.write_bytes(np.array([2, 2], np.int32).tobytes() + np.full(4, np.nan).tobytes())
    with pytest.raises(OSError):
        fv.read(path)


def test_writing_into_a_missing_folder(tmp_path):
    with pytest.raises(FileNotFoundError):
        fv.write(tmp_path / "no" / "such.png", GOOD)
    with pytest.raises(OSError):
        fv.write(tmp_path / "no-such-folder" / "x.field", GOOD)
    os.chmod(tmp_path, 0o500)
    try:
        if os.access(tmp_path, os.W_OK):
            pytest.skip("running as a user who writes anywhere")
        with pytest.raises(OSError) as caught:
            fv.write(tmp_path / "x.png", GOOD)
        assert "x.png" in str(caught.value)
    finally:
        os.chmod(tmp_path, 0o700)


def child_call(queue):
    try:
        fv.periodic_smooth(np.ones((8, 8)))
        queue.put("returned")
    except RuntimeError as error:
        queue.put("RuntimeError: " + str(error))


def test_a_forked_child_gets_a_clear_error_not_a_hang():
    fv.periodic_smooth(np.ones((64, 64)))  # the library's threads now run
    context = multiprocessing.get_context("fork")
    queue = context.Queue()
    child = context.Process(target=child_call, args=(queue,))
    child.start()
    answer = queue.get(timeout=60)
    child.join(timeout=60)
    assert answer.startswith("RuntimeError") and "spawn" in answer


def spawned_call(queue):
    queue.put(float(fv.periodic_smooth(np.eye(8))[1].sum()))


def test_a_spawned_child_computes():
    fv.periodic_smooth(np.ones((64, 64)))
    context = multiprocessing.get_context("spawn")
    queue = context.Queue()
    child = context.Process(target=spawned_call, args=(queue,))
    child.start()
    assert abs(queue.get(timeout=60)) < 1e-9  # the smooth part has mean 0
    child.join(timeout=60)


def test_a_field_beyond_memory_is_a_memory_error_before_any_allocation():
    # 46000^2 cells of one repeated value: no memory behind the view, but the
    # work would need about 56 bytes a cell, more than this machine keeps free
    with open("/proc/meminfo") as f:
        available_kb = [int(l.split()[1]) for l in f if l.startswith("MemAvailable")][0]
    if available_kb * 1024 > 46000 ** 2 * 56:
        pytest.skip("this machine has the memory for it")
    a = np.lib.stride_tricks.as_strided(np.zeros(1, np.float32), (46000, 46000), (0, 0))
    for call in (fv.radial_profile, fv.periodic_smooth, lambda a: fv.windowed(a, "hann"),
                 lambda a: fv.filtered(a, lowpass=3)):
        with pytest.raises(MemoryError):
            call(a)


def test_too_many_cells_for_a_field():
    a = np.lib.stride_tricks.as_strided(np.zeros(1, np.float32), (70000, 70000), (0, 0))
    with pytest.raises(ValueError) as caught:
        fv.radial_profile(a)
    assert "70000 x 70000" in str(caught.value)


def test_writing_over_a_folder_is_an_os_error_and_leaves_nothing(tmp_path):
    (tmp_path / "taken.png").mkdir()
    with pytest.raises(OSError) as caught:
        fv.write(tmp_path / "taken.png", GOOD)
    assert "taken.png" in str(caught.value)
    assert os.listdir(tmp_path) == ["taken.png"] and not os.listdir(tmp_path / "taken.png")


def test_a_part_of_a_missing_file_is_not_found_and_of_a_plain_file_is_unreadable(tmp_path):
    with pytest.raises(FileNotFoundError) as caught:
        fv.read(str(tmp_path / "missing.h5") + ":/group/field")
    assert caught.value.filename == str(tmp_path / "missing.h5") + ":/group/field"
    plain = tmp_path / "plain.field"
    fv.write(plain, GOOD)
    with pytest.raises(OSError) as caught:
        fv.read(str(plain) + ":/group/field")
    assert not isinstance(caught.value, FileNotFoundError)
    np.testing.assert_array_equal(fv.read(plain, frame=0), GOOD)


def test_stores_that_cannot_be_read_are_os_errors_naming_them(tmp_path):
    import zipfile
    import zarr
    import numcodecs
    cases = []
    with zipfile.ZipFile(tmp_path / "bz2.npz", "w", zipfile.ZIP_BZIP2) as archive:
        archive.writestr("a.npy", b"\x93NUMPY" + bytes(100))
    cases.append((str(tmp_path / "bz2.npz"), "bzip2"))
    np.savez(tmp_path / "two.npz", a=GOOD, b=GOOD)
    cases.append((str(tmp_path / "two.npz"), "name one as"))
    cases.append((str(tmp_path / "two.npz") + ":c", "no array c"))
    z = zarr.open_array(str(tmp_path / "lzma.zarr"), mode="w", shape=(3, 4), chunks=(2, 2),
                        dtype="<f4", compressor=numcodecs.LZMA())
    z[...] = 1
    cases.append((str(tmp_path / "lzma.zarr"), "'lzma'"))
    zarr.open_group(str(tmp_path / "g.zarr"), mode="w").create_dataset("a", data=GOOD)
    cases.append((str(tmp_path / "g.zarr") + ":b", "no array b"))
    for path, words in cases:
        with pytest.raises(OSError) as caught:
            fv.read(path)
        assert not isinstance(caught.value, FileNotFoundError)
        assert path in str(caught.value) and words in str(caught.value), str(caught.value)
