"""fv.read and fv.write against files written and read by independent
tools (PIL, NumPy, tifffile, astropy, h5py, zarr): fields and stacks of them.
A data file reads as the array its own reader gives, first row first."""
import os

import numpy as np
import pytest
from PIL import Image

import fieldviewer as fv
from conftest import lopsided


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
        return np.asarray(hdus[0].data)


def read_npz(path):
    with np.load(path) as archive:
        assert archive.files == ["arr_0"]
        return archive["arr_0"]


def read_h5(path):
    import h5py
    with h5py.File(path, "r") as f:
        assert list(f) == ["data"]
        return f["data"][...]


FORMATS = [("a.npy", read_npy), ("a.tif", read_tiff), ("a.fits", read_fits),
           ("a.npz", read_npz), ("a.h5", read_h5), ("a.HDF5", read_h5)]


@pytest.mark.parametrize("name,tool_reader", FORMATS)
def test_write_then_read_each_data_format(tmp_path, name, tool_reader):
    a = lopsided(9, 14)
    path = tmp_path / name
    fv.write(path, np.asfortranarray(a))
    by_tool = tool_reader(path)
    assert by_tool.dtype.newbyteorder("=") == np.float32
    np.testing.assert_array_equal(by_tool, a.astype(np.float32))
    np.testing.assert_array_equal(fv.read(path), a.astype(np.float32))


def write_npy(path, a):
    np.save(path, a)


def write_tiff(path, a):
    import tifffile
    tifffile.imwrite(path, a)


def write_fits(path, a):
    from astropy.io import fits
    fits.PrimaryHDU(a).writeto(path)


def write_hdf5(path, a):
    import h5py
    with h5py.File(path, "w") as f:
        f.create_dataset("group/field", data=a)
    return str(path) + ":/group/field"


@pytest.mark.parametrize("name,tool_writer", [("t.npy", write_npy), ("t.tif", write_tiff),
                                              ("t.fits", write_fits), ("t.h5", write_hdf5)])
def test_read_each_data_format_written_by_its_tool(tmp_path, name, tool_writer):
    a = lopsided(8, 13).astype(np.float32)
    path = tmp_path / name
    named = tool_writer(path, a) or path
    np.testing.assert_array_equal(fv.read(named), a)


# --- stacks: (T, H, W) arrays, a page a frame, cubes

def lopsided_stack(frames, height, width):
    return np.stack([lopsided(height, width, seed=t) * (t + 1) for t in range(frames)])


def write_npy_stack(path, a):
    np.save(path, np.asfortranarray(a).astype(">f8"))


def write_tiff_stack(path, a):
    import tifffile
    tifffile.imwrite(path, a, photometric="minisblack", tile=(16, 16))


def write_fits_cube(path, a):
    from astropy.io import fits
    fits.PrimaryHDU(a).writeto(path)


def write_hdf5_stack(path, a):
    import h5py
    with h5py.File(path, "w") as f:
        f.create_dataset("run/field", data=a, chunks=(1, 5, 7))
    return str(path) + ":/run/field"


@pytest.mark.parametrize("name,tool_writer", [("s.npy", write_npy_stack), ("s.tif", write_tiff_stack),
                                              ("s.fits", write_fits_cube),
                                              ("s.h5", write_hdf5_stack)])
def test_a_stack_reads_whole_or_one_frame(tmp_path, name, tool_writer):
    a = lopsided_stack(4, 11, 19).astype(np.float32)
    named = tool_writer(tmp_path / name, a) or tmp_path / name
    whole = fv.read(named)
    assert whole.shape == (4, 11, 19)
    np.testing.assert_array_equal(whole, a)
    np.testing.assert_array_equal(fv.read(named, frame=3), a[3])
    with pytest.raises(ValueError, match="frame 4"):
        fv.read(named, frame=4)


@pytest.mark.parametrize("name,tool_reader", [
    ("w.npy", np.load),
    ("w.npz", read_npz),
    ("w.h5", read_h5),
    ("w.tif", lambda path: __import__("tifffile").imread(path)),
    ("w.fits", lambda path: np.asarray(__import__("astropy.io.fits").io.fits.getdata(path))),
])
def test_a_stack_written_is_what_the_tools_read(tmp_path, name, tool_reader):
    a = lopsided_stack(3, 9, 14)
    fv.write(tmp_path / name, a[:, ::-1, :][:, ::-1, :])  # a strided view of the same cells
    got = tool_reader(tmp_path / name)
    assert got.shape == (3, 9, 14)
    np.testing.assert_array_equal(got, a.astype(np.float32))


def test_a_stack_is_refused_where_the_format_has_no_frames(tmp_path):
    with pytest.raises(ValueError):
        fv.write(tmp_path / "s.png", np.zeros((2, 3, 4)))


def test_a_frame_past_a_single_field_is_refused(tmp_path):
    a = lopsided(5, 8).astype(np.float32)
    np.save(tmp_path / "one.npy", a)
    np.testing.assert_array_equal(fv.read(tmp_path / "one.npy", frame=0), a)
    with pytest.raises(ValueError, match="frame 2"):
        fv.read(tmp_path / "one.npy", frame=2)


# --- every data format gives the array its own reader gives

def tool_npy(path, a):
    np.save(path, a)
    return path, lambda: np.load(path)


def tool_npz(path, a):
    np.savez_compressed(path, axis=np.arange(a.shape[-1]), field=a)
    return path, lambda: np.load(path)["field"]


def tool_tiff(path, a):
    import tifffile
    tifffile.imwrite(path, a)
    return path, lambda: tifffile.imread(path)


def tool_fits(path, a):
    from astropy.io import fits
    fits.PrimaryHDU(a).writeto(path)
    return path, lambda: fits.getdata(path)


def tool_hdf5(path, a):
    import h5py
    with h5py.File(path, "w") as f:
        f.create_dataset("run/field", data=a)

    def read():
        with h5py.File(path, "r") as f:
            return f["run/field"][...]
    return str(path) + ":/run/field", read


def tool_zarr(path, a):
    import zarr
    z = zarr.open_array(str(path), mode="w", shape=a.shape, chunks=(2, 3) + a.shape[2:],
                        dtype=a.dtype, order="F", fill_value=None)
    z[...] = a
    return path, lambda: zarr.open_array(str(path), mode="r")[...]


def tool_zarr_group(path, a):
    import zarr
    g = zarr.open_group(str(path), mode="w")
    g.create_group("runs").create_dataset("last", data=a, chunks=(3, 2) + a.shape[2:],
                                          fill_value=None)
    return str(path) + ":runs/last", lambda: zarr.open_group(str(path), mode="r")["runs/last"][...]


TOOLS = [("a.npy", tool_npy), ("a.npz", tool_npz), ("a.tif", tool_tiff), ("a.fits", tool_fits),
         ("a.h5", tool_hdf5), ("a.zarr", tool_zarr), ("g.zarr", tool_zarr_group)]


@pytest.mark.parametrize("name,tool", TOOLS)
def test_read_gives_the_array_the_formats_own_reader_gives(tmp_path, name, tool):
    a = lopsided(7, 5).astype(np.float32)
    named, read = tool(tmp_path / name, a)
    by_tool = read()
    np.testing.assert_array_equal(by_tool, a)  # the tool gives back what it wrote
    np.testing.assert_array_equal(fv.read(named), by_tool)


@pytest.mark.parametrize("name,tool", [t for t in TOOLS if t[0] not in ("a.tif",)])
def test_a_stack_reads_as_its_reader_gives_it_frame_by_frame(tmp_path, name, tool):
    a = lopsided_stack(3, 7, 5).astype(np.float32)
    named, read = tool(tmp_path / name, a)
    by_tool = read()
    np.testing.assert_array_equal(fv.read(named), by_tool)
    for t in range(3):
        np.testing.assert_array_equal(fv.read(named, frame=t), by_tool[t])


@pytest.mark.parametrize("orientation", [1, 2, 3, 4])
def test_a_tiff_reads_as_tifffile_whatever_its_orientation_tag(tmp_path, orientation):
    import tifffile
    a = lopsided(7, 5).astype(np.float32)
    path = tmp_path / "o.tif"
    tifffile.imwrite(path, a, extratags=[(274, "H", 1, orientation, False)])
    np.testing.assert_array_equal(fv.read(path), tifffile.imread(path))


def test_a_fits_file_reads_as_getdata_and_writes_what_getdata_reads(tmp_path):
    from astropy.io import fits
    a = lopsided(7, 5).astype(np.float32)
    fits.PrimaryHDU(a).writeto(tmp_path / "in.fits")
    np.testing.assert_array_equal(fv.read(tmp_path / "in.fits"), fits.getdata(tmp_path / "in.fits"))
    fv.write(tmp_path / "out.fits", a)
    np.testing.assert_array_equal(fits.getdata(tmp_path / "out.fits"), a)


def test_zarr_fill_values_and_absent_chunks_read_as_missing(tmp_path):
    import zarr
    a = lopsided(7, 5).astype(np.float32)
    a[2, 3] = 0.0
    z = zarr.open_array(str(tmp_path / "f.zarr"), mode="w", shape=a.shape, chunks=(3, 2),
                        dtype="<f4", fill_value=0.0)
    z[0:6, 0:4] = a[0:6, 0:4]
    want = z[...].astype(np.float32)
    want[want == 0.0] = np.nan
    np.testing.assert_array_equal(fv.read(tmp_path / "f.zarr"), want)
    assert np.isnan(want[6, 4]) and np.isnan(want[2, 3]) and not np.isnan(want[0, 0])
