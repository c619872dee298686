// The Zarr v2 reader against arrays and groups Debian's zarr and numcodecs
// write, each frame compared cell by cell with what zarr reads (the cells
// equal to the fill value made NaN, as xarray reads them): every codec
// read, both byte orders, C and F order, both dimension separators, edge
// chunks, absent chunks, lopsided sizes, 3-D stacks read a frame at a time,
// nested groups and OME-Zarr multiscale images; and the must-fail table of
// metadata and chunks that are not read, or are broken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FIELD_FILE.h"
#include "SCIENTIFIC_FORMATS.h"
#include "format_fixtures.h"
#include "python_script.h"
#include "store_fixtures.h"
#include "temp_dir.h"

namespace {

// zarr_array(path, a, chunks, compressor, order, fill, separator, region)
// writes `a` (only `region` of it, when given: the other chunks stay
// absent) and returns what zarr reads back, with the fill value's cells NaN.
const char kPythonZarr[] =
    "import json, zarr, numcodecs\n"
    "from numcodecs import Blosc, BZ2, GZip, LZ4, Zlib, Zstd\n"
    "def masked(back, fill):\n"
    "    ref = back.astype(np.float64)\n"
    "    if fill is not None:\n"
    "        ref[back == np.asarray(fill, back.dtype)] = np.nan\n"
    "    return ref\n"
    "def zarr_array(path, a, chunks, compressor, order='C', fill=0, separator='.', region=None):\n"
    "    z = zarr.open_array(path, mode='w', shape=a.shape, chunks=chunks, dtype=a.dtype,\n"
    "                        compressor=compressor, order=order, fill_value=fill,\n"
    "                        dimension_separator=separator)\n"
    "    if region is None:\n"
    "        z[...] = a\n"
    "    else:\n"
    "        z[region] = a[region]\n"
    "    return masked(z[...], fill)\n";

// The same arrangement as for v3, but the stores are written by the zarr package instead of by
// hand. The fixture keeps no state beyond the folder, and the tables are local to each test, so a
// row can be added to one test without touching the other.
class ZarrFormatTest : public ::testing::Test {
 protected:
  // Must come before a body reads its first store, and gtest sees to that by calling it after the
  // fixture is constructed and before the body. An override that is misspelled would not compile,
  // thanks to the keyword.
  void SetUp() override { addScientificFormats(); }
  // The stores of one test are kept side by side here as NAME.zarr, so a row whose name repeats
  // another's in the same table would write over that store.
  TempDir folder;
};

// Builds the Python statement of a case that is a single array. With "<f4", "(7, 5)" and "(3, 2),
// Zlib(5), 'C', 0.0" it gives: ref = zarr_array(path, values((7, 5), '<f4'), (3, 2), Zlib(5), 'C',
// 0.0). The name path stays a Python variable, to be set by the script around it.
std::string arrayCase(const std::string& dtype, const std::string& shape, const std::string& rest) {
  // The pieces are pasted as they are, and only dtype gets quotes. shape brings its own
  // parentheses and so stays one argument, while rest is bare and spreads over chunks, compressor,
  // order, fill, separator and region, in that order. A row that skips the separator must
  // therefore name region, as absent_chunks does.
  return "ref = zarr_array(path, values(" + shape + ", '" + dtype + "'), " + rest + ")";
}

// Here ref is what zarr reads back, not the array that was written, so absent chunks arrive
// already filled with the fill value. masked then compares in the stored dtype before NaN is put
// in. A NaN fill equals nothing, so that comparison changes no cell, but the cells it filled are
// NaN already; a fill of None skips the step.
TEST_F(ZarrFormatTest, ReadsEveryCodecOrderAndByteOrderAsZarrDoes) {
  // The regions are chosen by chunk: [0:3, 0:2] is exactly chunk 0.0, and [3:7, 2:5] is the four
  // chunks 1.1, 1.2, 2.1 and 2.2 of nine. stack_c puts frames 0 to 2 in one layer of chunks and
  // frame 3 in a second, whose other two layers are padding. Datasets created without a compressor
  // are expected as blosc lz4, zarr's default. group_of_one also holds a 1-D array, which must not
  // make the choice ambiguous. Levels are listed when a multiscale group is read, by full path
  // (A/1/0), but not when one level is named.
  const std::vector<STORE_CASE> cases = {
      {"zlib",
       arrayCase("<f4", "(7, 5)", "(3, 2), Zlib(5), 'C', 0.0"),
       "",
       {"Zarr v2 (zlib), fill value 0.0 missing", "float32", "little-endian", "C order", 1, {}}},
      {"gzip",
       arrayCase(">i2", "(7, 5)", "(4, 3), GZip(5), 'F', -7"),
       "",
       {"Zarr v2 (gzip), fill value -7 missing", "int16", "big-endian", "Fortran order", 1, {}}},
      {"zstd",
       arrayCase("|u1", "(5, 7)", "(2, 4), Zstd(3), 'C', 13"),
       "",
       {"Zarr v2 (zstd), fill value 13 missing", "uint8", "", "C order", 1, {}}},
      {"lz4",
       arrayCase(">f8", "(7, 5)", "(3, 3), LZ4(), 'F', np.nan"),
       "",
       {"Zarr v2 (lz4)", "float64", "big-endian", "Fortran order", 1, {}}},
      {"bz2",
       arrayCase("<i4", "(9, 4)", "(4, 4), BZ2(5), 'C', None"),
       "",
       {"Zarr v2 (bz2)", "int32", "little-endian", "C order", 1, {}}},
      {"blosc_lz4_shuffle",
       arrayCase("<f4", "(7, 5)", "(3, 2), Blosc('lz4', 5, Blosc.SHUFFLE), 'F', np.nan"),
       "",
       {"Zarr v2 (blosc lz4)", "float32", "little-endian", "Fortran order", 1, {}}},
      {"blosc_zstd_bitshuffle",
       arrayCase(">u2", "(7, 5)", "(7, 5), Blosc('zstd', 3, Blosc.BITSHUFFLE), 'C', 0"),
       "",
       {"Zarr v2 (blosc zstd), fill value 0 missing", "uint16", "big-endian", "C order", 1, {}}},
      {"blosc_zlib_noshuffle",
       arrayCase("<i8", "(7, 5)", "(5, 4), Blosc('zlib', 1, Blosc.NOSHUFFLE), 'F', 1"),
       "",
       {"Zarr v2 (blosc zlib), fill value 1 missing",
        "int64",
        "little-endian",
        "Fortran order",
        1,
        {}}},
      {"blosclz_half",
       arrayCase("<f2", "(6, 11)", "(4, 4), Blosc('blosclz'), 'C', 0.25"),
       "",
       {"Zarr v2 (blosc blosclz), fill value 0.25 missing",
        "float16",
        "little-endian",
        "C order",
        1,
        {}}},
      {"uncompressed_nested",
       arrayCase(">f4", "(7, 5)", "(3, 2), None, 'C', 0.0, '/'"),
       "",
       {"Zarr v2 (none), fill value 0.0 missing", "float32", "big-endian", "C order", 1, {}}},
      {"zstd_nested_fortran",
       arrayCase("<u8", "(8, 3)", "(3, 3), Zstd(1), 'F', 0, '/'"),
       "",
       {"Zarr v2 (zstd), fill value 0 missing", "uint64", "little-endian", "Fortran order", 1, {}}},
      {"infinity_fill",
       arrayCase("<f8", "(7, 5)", "(4, 4), Zlib(1), 'C', np.inf"),
       "",
       "Zarr v2 (zlib), fill value \"Infinity\" missing",
       "float64",
       "little-endian",
       "C order",
       1,
       {}},
      // only the top left chunk written: the others are absent, all NaN
      {"absent_chunks",
       arrayCase("<f4", "(7, 5)", "(3, 2), Zstd(1), 'C', np.nan, region=np.s_[0:3, 0:2]"),
       "",
       {"Zarr v2 (zstd)", "float32", "little-endian", "C order", 1, {}}},
      {"absent_chunks_numbered_fill",
       arrayCase(">i2", "(7, 5)", "(3, 2), Blosc(), 'F', -5, region=np.s_[3:7, 2:5]"),
       "",
       {"Zarr v2 (blosc lz4), fill value -5 missing",
        "int16",
        "big-endian",
        "Fortran order",
        1,
        {}}},
      // stacks: chunks across frames, edge chunks in every dimension
      {"stack_c",
       arrayCase("<f4", "(4, 7, 5)", "(3, 2, 2), Zstd(1), 'C', np.nan"),
       "",
       {"Zarr v2 (zstd)", "float32", "little-endian", "C order", 4, {}}},
      {"stack_fortran",
       arrayCase(">i2", "(3, 5, 7)", "(2, 5, 3), BZ2(1), 'F', None"),
       "",
       {"Zarr v2 (bz2)", "int16", "big-endian", "Fortran order", 3, {}}},
      {"stack_absent_layer",
       arrayCase("<f8", "(5, 7, 5)", "(2, 3, 2), GZip(1), 'C', np.nan, '/', np.s_[:, 0:3, 0:2]"),
       "",
       {"Zarr v2 (gzip)", "float64", "little-endian", "C order", 5, {}}},
      // groups: a nested path named, leading and trailing slashes too; the
      // one array of a group unnamed
      {"nested_group",
       "g = zarr.open_group(path, mode='w')\n"
       "d = g.create_group('a').create_dataset('b/c', data=values((7, 5), '<f4'), chunks=(3, 3))\n"
       "ref = masked(d[...], 0.0)",
       "a/b/c",
       {"Zarr v2, array a/b/c (blosc lz4), fill value 0.0 missing",
        "float32",
        "little-endian",
        "C order",
        1,
        {}}},
      {"nested_group_slashes",
       "g = zarr.open_group(path, mode='w')\n"
       "d = g.create_group('a').create_dataset('b/c', data=values((7, 5), '<f4'), chunks=(3, 3))\n"
       "ref = masked(d[...], 0.0)",
       "/a/b/c/",
       {"Zarr v2, array a/b/c (blosc lz4), fill value 0.0 missing",
        "float32",
        "little-endian",
        "C order",
        1,
        {}}},
      {"group_of_one",
       "g = zarr.open_group(path, mode='w')\n"
       "d = g.create_group('x').create_dataset('y', data=values((5, 9), '>u2'), chunks=(2, 4),\n"
       "                                       fill_value=None, compressor=Zlib(1))\n"
       "g.create_dataset('line', data=values((6,), '<f4'))\n"
       "ref = masked(d[...], None)",
       "",
       {"Zarr v2, array x/y (zlib)", "uint16", "big-endian", "C order", 1, {}}},
      // OME-Zarr: level 0 unnamed, the levels in the info; another level
      // by its path
      {"ome",
       "g = zarr.open_group(path, mode='w')\n"
       "full = values((12, 10), '<f4')\n"
       "for k in range(3):\n"
       "    g.create_dataset(str(k), data=full[::2 ** k, ::2 ** k], chunks=(4, 4), "
       "fill_value=None)\n"
       "g.attrs['multiscales'] = [{'version': '0.4', 'axes': [{'name': 'y'}, {'name': 'x'}],\n"
       "                           'datasets': [{'path': str(k)} for k in range(3)]}]\n"
       "ref = masked(g['0'][...], None)",
       "",
       {"Zarr v2, array 0 (blosc lz4)", "float32", "little-endian", "C order", 1, {"0", "1", "2"}}},
      {"ome_level",
       "g = zarr.open_group(path, mode='w')\n"
       "full = values((12, 10), '<f4')\n"
       "for k in range(3):\n"
       "    g.create_dataset(str(k), data=full[::2 ** k, ::2 ** k], chunks=(4, 4), "
       "fill_value=None)\n"
       "g.attrs['multiscales'] = [{'datasets': [{'path': str(k)} for k in range(3)]}]\n"
       "ref = masked(g['1'][...], None)",
       "1",
       {"Zarr v2, array 1 (blosc lz4)", "float32", "little-endian", "C order", 1, {}}},
      {"ome_in_a_plate",
       "g = zarr.open_group(path, mode='w')\n"
       "well = g.create_group('A').create_group('1')\n"
       "full = values((9, 6), '>f8')\n"
       "for k in range(2):\n"
       "    well.create_dataset(str(k), data=full[::2 ** k, ::2 ** k], chunks=(4, 4), "
       "fill_value=None)\n"
       "well.attrs['multiscales'] = [{'datasets': [{'path': '0'}, {'path': '1'}]}]\n"
       "ref = masked(well['0'][...], None)",
       "A/1",
       {"Zarr v2, array A/1/0 (blosc lz4)",
        "float64",
        "big-endian",
        "C order",
        1,
        {"A/1/0", "A/1/1"}}},
  };
  // The two nested_group rows write the same store and differ only in the part asked for, a/b/c
  // against /a/b/c/; both must be described with the plain path, so the slashes are dropped before
  // the name is shown. In the OME rows each level takes every second row and column of the one
  // before, 12 x 10, 6 x 5 and 3 x 3, so a wrong level also shows as a wrong size.
  expectStoresAsReferenced(folder, kPythonZarr, "zarr", cases);
}

// The refusals fall at different stages: metadata that cannot be used, chunks that fail to decode
// or decode to the wrong length, frames with nothing in them, groups where no single array can be
// picked, and a limit on memory. Chunk rows expect the chunk's key in the message, so that a user
// can find the broken file.
TEST_F(ZarrFormatTest, RefusesWhatIsNotReadAndWhatIsBroken) {
  // meta replaces top-level keys of .zarray and leaves the chunks as written, so the two can be
  // made to disagree. chunk rewrites one chunk file with what change returns, so change must
  // return the new bytes rather than edit them in place. The default Zlib(1) of good is evaluated
  // when the def runs, not when good is called, so Zlib must be imported before this text.
  const std::string helpers =
      "def good(path, compressor=Zlib(1), **more):\n"
      "    zarr_array(path, values((7, 5), '<f4'), (3, 2), compressor, **more)\n"
      "def meta(path, **changes):\n"
      "    m = json.load(open(path + '/.zarray'))\n"
      "    m.update(changes)\n"
      "    open(path + '/.zarray', 'w').write(json.dumps(m))\n"
      "def chunk(path, key, change):\n"
      "    data = bytearray(open(path + '/' + key, 'rb').read())\n"
      "    open(path + '/' + key, 'wb').write(change(data))\n";
  // A chunk of good is 3 x 2 cells of 4 bytes, the 24 bytes in the messages; claiming chunks of
  // [3, 3] makes it 36. Repeating an uncompressed chunk 4000 times gives 96000 bytes, over the
  // 65563 limit. frame_past_last asks for frame 3 of 3 in chunks two frames deep: the second layer
  // has room for it, but only as padding, so the shape must set the bound. absent_frame writes
  // frames 0 and 1 and asks for 2. The memory row claims 2^40 bytes per cell for a store that
  // otherwise reads.
  const std::vector<REFUSED_STORE> cases = {
      {"lzma", "good(path, numcodecs.LZMA())", "",
       "its chunks are compressed with 'lzma', which is not read here", 0, 8},
      {"delta_filter",
       "zarr.open_array(path, mode='w', shape=(7, 5), chunks=(3, 2), dtype='<f4',\n"
       "                filters=[numcodecs.Delta('<f4'), numcodecs.Quantize(3, '<f4')])[...] = 1",
       "", "its chunks go through the filters 'delta', 'quantize', which are not applied here", 0,
       8},
      {"structured",
       "zarr.open_array(path, mode='w', shape=(7, 5), chunks=(3, 2), dtype=[('a', '<i4')],\n"
       "                fill_value=None)",
       "", "is a structured one", 0, 8},
      {"booleans", "zarr.open_array(path, mode='w', shape=(7, 5), chunks=(3, 2), dtype='|b1')", "",
       "its dtype '|b1' is not read", 0, 8},
      {"one_d", "zarr_array(path, values((15,), '<f4'), (4,), Zlib(1))", "",
       "it holds a 1-D array of shape (15,)", 0, 8},
      {"four_d", "zarr_array(path, values((2, 2, 3, 4), '<f4'), (1, 1, 2, 2), Zlib(1))", "",
       "it holds a 4-D array of shape (2, 2, 3, 4)", 0, 8},
      {"not_json", "good(path)\nopen(path + '/.zarray', 'w').write('{\"shape\": [7, 5],')", "",
       "its .zarray is not JSON", 0, 8},
      {"format_3", "good(path)\nmeta(path, zarr_format=3)", "", "zarr_format 3, not 2", 0, 8},
      {"chunks_for_another_shape", "good(path)\nmeta(path, chunks=[3])", "",
       "gives 1 chunk sizes for its 2-D shape (7, 5)", 0, 8},
      {"chunk_of_nothing", "good(path)\nmeta(path, chunks=[3, 0])", "",
       "'chunks' holds 0, not a count of at least 1", 0, 8},
      {"negative_shape", "good(path)\nmeta(path, shape=[-7, 5])", "",
       "'shape' holds -7, not a count", 0, 8},
      {"no_frames", "good(path)\nmeta(path, shape=[0, 7, 5], chunks=[1, 3, 2])", "",
       "its shape (0, 7, 5) holds no frames", 0, 8},
      {"order_x", "good(path)\nmeta(path, order='X')", "", "order is \"X\", not C or F", 0, 8},
      {"separator", "good(path)\nmeta(path, dimension_separator='-')", "",
       "its dimension_separator is \"-\"", 0, 8},
      {"integer_nan_fill",
       "zarr_array(path, values((7, 5), '<i2'), (3, 2), Zlib(1))\n"
       "meta(path, fill_value='NaN')",
       "", "its fill_value \"NaN\" is not a value of its dtype '<i2'", 0, 8},
      {"huge_chunks", "good(path)\nmeta(path, chunks=[100000, 100000])", "",
       "are larger than a chunk is read", 0, 8},
      {"damaged_zstd",
       "good(path, Zstd(1))\nchunk(path, '0.1', lambda d: d[:4] + bytes(len(d) - 4))", "",
       "chunk 0.1: its zstd data cannot be decoded", 0, 8},
      {"damaged_blosc",
       "good(path, Blosc())\nchunk(path, '1.0', lambda d: d[:12] + (9999).to_bytes(4, 'little') + "
       "d[16:])",
       "", "chunk 1.0: its blosc data is damaged", 0, 8},
      {"damaged_zlib", "good(path)\nchunk(path, '2.2', lambda d: d[:2] + bytes([0xff] * 9))", "",
       "chunk 2.2: its zlib data", 0, 8},
      {"lz4_length_lies",
       "good(path, LZ4())\nchunk(path, '0.0', lambda d: bytes([100, 0, 0, 0]) + d[4:])", "",
       "chunk 0.0: its lz4 data gives 100 bytes, not the chunk's 24 bytes", 0, 8},
      {"damaged_bz2",
       "good(path, BZ2(1))\nchunk(path, '0.0', lambda d: d[:10] + bytes(len(d) - 10))", "",
       "chunk 0.0: its bz2 data is damaged", 0, 8},
      {"uncompressed_cut", "good(path, None)\nchunk(path, '1.1', lambda d: d[:10])", "",
       "chunk 1.1: its uncompressed data gives 10 bytes, not the chunk's 24 bytes", 0, 8},
      {"chunk_far_too_long", "good(path, None)\nchunk(path, '1.1', lambda d: d * 4000)", "",
       "more than the 65563 it can be", 0, 8},
      {"chunks_of_another_size", "good(path)\nmeta(path, chunks=[3, 3])", "",
       "not the chunk's 36 bytes", 0, 8},
      {"all_absent",
       "zarr.open_array(path, mode='w', shape=(7, 5), chunks=(3, 2), dtype='<f4',\n"
       "                fill_value=np.nan)",
       "", "it holds no finite value", 0, 8},
      {"frame_past_last", "zarr_array(path, values((3, 4, 5), '<f4'), (2, 2, 2), Zstd(1))", "",
       "it holds 3 frames, and frame 3 is not one of them", 3, 8},
      {"absent_frame",
       "zarr_array(path, values((3, 4, 5), '<f4'), (1, 2, 2), Zstd(1), 'C',\n"
       "           np.nan, region=np.s_[0:2])",
       "", "it holds no finite value", 2, 8},
      {"memory", "good(path)", "", "of memory", 0, 1LL << 40},
      {"group_without_it",
       "g = zarr.open_group(path, mode='w')\ng.create_dataset('a', data=values((7, 5), '<f4'))\n"
       "g.create_dataset('b/c', data=values((3,), '>i2'))",
       "zz", "it holds no array zz; it holds a (7, 5) float32, b/c (3,) int16", 0, 8},
      {"group_of_several",
       "g = zarr.open_group(path, mode='w')\ng.create_dataset('a', data=values((7, 5), '<f4'))\n"
       "g.create_dataset('b/c', data=values((2, 3, 4), '<f8'))",
       "",
       "it holds several 2-D or 3-D arrays: a (7, 5) float32, b/c (2, 3, 4) float64; name one as",
       0, 8},
      {"group_of_none",
       "zarr.open_group(path, mode='w').create_dataset('x', data=values((4,), '<f4'))\n"
       "zarr.open_group(path).create_dataset('y', data=values((5,), '<f4'))",
       "", "it holds no 2-D or 3-D array (x (4,) float32, y (5,) float32)", 0, 8},
      {"named_group_of_several",
       "g = zarr.open_group(path, mode='w').create_group('s')\n"
       "g.create_dataset('a', data=values((7, 5), '<f4'))\n"
       "g.create_dataset('b', data=values((7, 5), '<f4'))",
       "s", "s is a group: it holds several 2-D or 3-D arrays: s/a (7, 5) float32", 0, 8},
      {"a_folder_of_nothing", "import os\nos.makedirs(path)\nopen(path + '/0.0', 'wb').write(b'x')",
       "", "it is a folder, and not one that a format read here keeps its data in", 0, 8},
  };
  // The order of the sum matters: with helpers first, the script would stop at the default
  // argument of good, since Zlib is imported by kPythonZarr. The last two columns of the table are
  // written out in each row, though only frame_past_last, absent_frame and memory depart from 0
  // and 8.
  expectStoresRefused(folder, kPythonZarr + helpers, "zarr", cases);
}

}  // namespace
