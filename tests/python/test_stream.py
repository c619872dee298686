"""fv.Stream, the live link, where the field library has it: made by name and
shape, publishing arrays of its shape, refusing others, and not pickling."""
import pickle

import numpy as np
import pytest

import fieldviewer as fv

pytestmark = pytest.mark.skipif(not hasattr(fv, "Stream"),
                                reason="this build's field library has no FIELD_STREAM yet")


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
