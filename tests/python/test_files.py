"""fv.read and fv.write against files written and read by independent
tools (PIL, NumPy, tifffile, astropy, h5py). The scientific formats' round
trips skip only while their reader or writer is still the placeholder whose
message says "not read yet" / "not written yet"."""
import os

import numpy as np
import pytest
from PIL import Image

import fieldviewer as fv
from conftest import format_message_pending, lopsided


def raw_field_bytes(a):
    """The raw field file of an (H, W) array: ints W, H, then doubles with
    the bottom row first."""
    height, width = a.shape
    return np.array([width, height], np.int32).tobytes() + \
        np.flipud(a).astype("<f8").tobytes()


def test_read_an_8_bit_grey_png_top_row_first(tmp_path):
    pixels = (lopsided(13, 21) * 200).clip(0, 255).astype(np.uint8)
    Image.fromarray(pixels, "L").save(tmp_path / "grey.png")
    got = fv.read(tmp_path / "grey.png")
    assert got.dtype == np.float32 and got.shape == (13, 21)
    np.testing.assert_allclose(got, pixels / 255.0, atol=1e-7)


def test_read_a_16_bit_png_and_a_colour_png(tmp_path):
    deep = (lopsided(9, 14) * 40000).clip(0, 65535).astype(np.uint16)
    Image.fromarray(deep).save(tmp_path / "deep.png")
    np.testing.assert_allclose(fv.read(str(tmp_path / "deep.png")), deep / 65535.0, atol=1e-7)
    rgb = np.zeros((5, 8, 3), np.uint8)
    rgb[..., 0] = np.arange(8) * 30
    rgb[..., 1] = (np.arange(5) * 50)[:, None]
    rgb[0, 0, 2] = 255
    Image.fromarray(rgb, "RGB").save(tmp_path / "rgb.png")
    np.testing.assert_allclose(fv.read(tmp_path / "rgb.png"), rgb.mean(axis=2) / 255.0, atol=1e-6)


def test_read_a_raw_field_file_written_by_numpy(tmp_path):
    a = lopsided(11, 17)
    (tmp_path / "f.field").write_bytes(raw_field_bytes(a))
    np.testing.assert_allclose(fv.read(tmp_path / "f.field"), a.astype(np.float32), rtol=1e-7)


def test_write_png_as_writepng_stores_it(tmp_path):
    a = np.linspace(-0.2, 1.3, 12 * 19).reshape(12, 19)
    a[3, 4] = np.nan
    fv.write(tmp_path / "out.png", a)
    with Image.open(tmp_path / "out.png") as picture:
        assert picture.mode == "L" and picture.size == (19, 12)
        got = np.asarray(picture)
    scaled = a.astype(np.float32) * np.float32(255)
    want = np.where(scaled > 0, np.minimum(scaled, 255), 0).astype(np.uint8)
    np.testing.assert_array_equal(got, want)


def test_write_a_raw_field_file_numpy_reads(tmp_path):
    a = lopsided(7, 10)
    fv.write(tmp_path / "f.field", a)
    data = (tmp_path / "f.field").read_bytes()
    assert np.frombuffer(data[:8], np.int32).tolist() == [10, 7]
    cells = np.frombuffer(data[8:], "<f8").reshape(7, 10)
    np.testing.assert_array_equal(np.flipud(cells), a.astype(np.float32))


def test_png_round_trip_keeps_the_bytes(tmp_path):
    pixels = np.random.default_rng(1).integers(0, 256, (10, 23)).astype(np.uint8)
    a = pixels / 255.0
    fv.write(tmp_path / "a.png", a)
    back = fv.read(tmp_path / "a.png")
    np.testing.assert_array_equal(np.round(back * 255).astype(np.uint8), pixels)


def test_a_failed_write_keeps_the_earlier_file(tmp_path):
    target = tmp_path / "keep.png"
    target.write_bytes(b"earlier")
    with pytest.raises(ValueError):
        fv.write(target, np.zeros((2, 2, 2)))
    assert target.read_bytes() == b"earlier"
    assert sorted(os.listdir(tmp_path)) == ["keep.png"]


# --- the scientific formats: our writers against the tools' readers, the
# tools' writers against our reader, and our own round trip.

def read_npy(path):
    return np.load(path)


def read_tiff(path):
    import tifffile
    return tifffile.imread(path)


def read_fits(path):
    from astropy.io import fits
    with fits.open(path) as hdus:
        return np.flipud(np.asarray(hdus[0].data))  # FITS: the first row is the bottom


FORMATS = [("a.npy", read_npy), ("a.tif", read_tiff), ("a.fits", read_fits)]


@pytest.mark.parametrize("name,tool_reader", FORMATS)
def test_write_then_read_each_data_format(tmp_path, name, tool_reader):
    a = lopsided(9, 14)
    path = tmp_path / name
    try:
        fv.write(path, np.asfortranarray(a))
    except OSError as error:
        if format_message_pending(error):
            pytest.skip("the %s writer is not in this build yet: %s" % (name, error))
        raise
    by_tool = tool_reader(path)
    assert by_tool.dtype.newbyteorder("=") == np.float32
    np.testing.assert_array_equal(by_tool, a.astype(np.float32))
    try:
        back = fv.read(path)
    except OSError as error:
        if format_message_pending(error):
            pytest.skip("the %s reader is not in this build yet: %s" % (name, error))
        raise
    np.testing.assert_array_equal(back, a.astype(np.float32))


def write_npy(path, a):
    np.save(path, a)


def write_tiff(path, a):
    import tifffile
    tifffile.imwrite(path, a)


def write_fits(path, a):
    from astropy.io import fits
    fits.PrimaryHDU(np.flipud(a)).writeto(path)


def write_hdf5(path, a):
    import h5py
    with h5py.File(path, "w") as f:
        f.create_dataset("group/field", data=a)
    return str(path) + ":/group/field"


def format_pending(tmp_path, name, error):
    """Whether a reader's failure is the placeholder's. The placeholder
    readers recognise no file, so their "not read yet" never comes back:
    for .npy, .tif and .fits the sign is the placeholder writer of the same
    format (both land together); for HDF5, whose part names only its reader
    takes, the reader's message that no file has parts."""
    if format_message_pending(error):
        return True
    if name.endswith(".h5"):
        return "of a file that has none" in str(error)
    try:
        fv.write(tmp_path / ("probe" + os.path.splitext(name)[1]), np.ones((2, 3)))
    except OSError as probe:
        return format_message_pending(probe)
    return False


@pytest.mark.parametrize("name,tool_writer", [("t.npy", write_npy), ("t.tif", write_tiff),
                                              ("t.fits", write_fits), ("t.h5", write_hdf5)])
def test_read_each_data_format_written_by_its_tool(tmp_path, name, tool_writer):
    a = lopsided(8, 13).astype(np.float32)
    path = tmp_path / name
    named = tool_writer(path, a) or path
    try:
        got = fv.read(named)
    except OSError as error:
        if format_pending(tmp_path, name, error):
            pytest.skip("the %s reader is not in this build yet: %s" % (name, error))
        raise
    np.testing.assert_array_equal(got, a)
