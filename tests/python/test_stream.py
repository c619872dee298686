"""fv.Stream, the live link, where the field library has it: made by name and
shape, publishing arrays of its shape, refusing others, and not pickling."""
import pickle

import numpy as np
import pytest

import fieldviewer as fv

def test_publish_frames_of_the_stream_shape():
    stream = fv.Stream("fieldviewer-test-%d" % id(pytest), (12, 17))
    assert stream.shape == (12, 17)
    first = stream.publish(np.ones((12, 17)))
    second = stream.publish(np.asfortranarray(np.zeros((12, 17), np.uint16)))
    assert isinstance(first, int) and second > first


def test_a_frame_of_another_shape_is_refused():
    stream = fv.Stream("fieldviewer-test-shape-%d" % id(pytest), (8, 9))
    with pytest.raises(ValueError):
        stream.publish(np.ones((9, 8)))
    with pytest.raises(ValueError):
        stream.publish(np.ones((8, 9), complex))


def test_a_wrong_shape_is_refused():
    with pytest.raises(ValueError):
        fv.Stream("fieldviewer-test-bad", (0, 5))


def test_a_stream_does_not_pickle():
    stream = fv.Stream("fieldviewer-test-pickle-%d" % id(pytest), (4, 4))
    with pytest.raises(TypeError) as caught:
        pickle.dumps(stream)
    assert "does not pickle" in str(caught.value)


def test_the_explorer_reads_a_stream_published_from_python(tmp_path):
    """A stream published from Python, followed by the real explorer headless:
    the picture it saves as .npy is the array published, rows as NumPy has them."""
    import subprocess
    import threading

    program = fv.explorer_program()
    if program is None:
        pytest.skip("no fieldexplorer built beside the module")
    a = (np.arange(9 * 14, dtype=np.float64).reshape(9, 14) % 11) * 0.25 - 1.0
    a[2, 3] = 7.5  # one cell apart, so a flip or transpose shows
    name = "fieldviewer-test-explorer-%d" % id(tmp_path)
    stream = fv.Stream(name, a.shape)
    done = threading.Event()

    def publish():
        while not done.is_set():
            stream.publish(a)
            done.wait(0.01)

    publisher = threading.Thread(target=publish)
    publisher.start()
    try:
        out = tmp_path / "picture.npy"
        run = subprocess.run([program, "--live", name, "--save", "picture=%s" % out],
                             capture_output=True, text=True, timeout=60, cwd=str(tmp_path))
    finally:
        done.set()
        publisher.join()
    assert run.returncode == 0, run.stdout + run.stderr
    np.testing.assert_array_equal(np.load(out), a.astype(np.float32))
