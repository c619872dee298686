// The Zarr v3 reader against stores a test script lays out as the v3 format
// has them: zarr.json written with json, the chunks' elements by numpy
// (transposed and byte-swapped as the transpose and bytes codecs say) and
// compressed by numcodecs' gzip, zstd and blosc. Debian's zarr (2.13) writes
// no v3 store, so numpy's array, with absent chunks and the fill value's
// cells NaN, is the reference, cell by cell; and the must-fail table of
// codecs, grids, types and nodes that are not read.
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

// zarr3(path, a, chunks, ...) writes a v3 array of `a` and gives what it
// holds as a reader must see it: chunks outside `written` (a function of a
// chunk's index) absent, all fill value, and the fill value's cells NaN.
const char kPythonZarr3[] =
    "import json, math, os\n"
    "import numcodecs\n"
    "def fill_json(fill):\n"
    "    if isinstance(fill, float) and math.isnan(fill):\n"
    "        return 'NaN'\n"
    "    if isinstance(fill, float) and math.isinf(fill):\n"
    "        return 'Infinity' if fill > 0 else '-Infinity'\n"
    "    return fill\n"
    "def zarr3(path, a, chunks, compressor=None, order=None, endian='little', fill=0.0,\n"
    "          keys='default', separator=None, written=None, fill_text=None):\n"
    "    os.makedirs(path, exist_ok=True)\n"
    "    codecs = []\n"
    "    if order is not None:\n"
    "        codecs.append({'name': 'transpose', 'configuration': {'order': order}})\n"
    "    codecs.append({'name': 'bytes', 'configuration': {'endian': endian}\n"
    "                   if a.dtype.itemsize > 1 else {}})\n"
    "    if compressor is not None:\n"
    "        codecs.append(compressor[0])\n"
    "    encoding = {'name': keys}\n"
    "    if separator is not None:\n"
    "        encoding['configuration'] = {'separator': separator}\n"
    "    sep = separator or ('/' if keys == 'default' else '.')\n"
    "    meta = {'zarr_format': 3, 'node_type': 'array', 'shape': list(a.shape),\n"
    "            'data_type': a.dtype.name,\n"
    "            'chunk_grid': {'name': 'regular', 'configuration': {'chunk_shape': "
    "list(chunks)}},\n"
    "            'chunk_key_encoding': encoding,\n"
    "            'fill_value': fill_text if fill_text is not None else fill_json(fill),\n"
    "            'codecs': codecs, 'attributes': {'note': 'written by hand'}}\n"
    "    open(path + '/zarr.json', 'w').write(json.dumps(meta))\n"
    "    held = np.full(a.shape, np.nan if fill is None else fill, dtype=np.float64)\n"
    "    grid = [-(-s // c) for s, c in zip(a.shape, chunks)]\n"
    "    stored = a.dtype.newbyteorder('<' if endian == 'little' else '>')\n"
    "    for index in np.ndindex(*grid):\n"
    "        if written is not None and not written(index):\n"
    "            continue\n"
    "        where = tuple(slice(i * c, min((i + 1) * c, s)) for i, c, s in zip(index, chunks, "
    "a.shape))\n"
    "        block = np.zeros(chunks, dtype=a.dtype)\n"
    "        block[tuple(slice(0, w.stop - w.start) for w in where)] = a[where]\n"
    "        held[where] = a[where]\n"
    "        if order is not None:\n"
    "            block = block.transpose(order)\n"
    "        data = np.ascontiguousarray(block).astype(stored)\n"
    "        data = compressor[1].encode(data) if compressor is not None else data.tobytes()\n"
    "        key = ('c' + sep if keys == 'default' else '') + sep.join(str(i) for i in index)\n"
    "        os.makedirs(os.path.dirname(path + '/' + key), exist_ok=True)\n"
    "        open(path + '/' + key, 'wb').write(bytes(data))\n"
    "    if fill is not None:\n"
    "        held[held == np.asarray(fill, a.dtype).astype(np.float64)] = np.nan\n"
    "    return held\n"
    "def gzip(level=5):\n"
    "    return ({'name': 'gzip', 'configuration': {'level': level}}, numcodecs.GZip(level))\n"
    "def zstd(level=3):\n"
    "    return ({'name': 'zstd', 'configuration': {'level': level, 'checksum': False}},\n"
    "            numcodecs.Zstd(level))\n"
    "def blosc(cname, shuffle, typesize):\n"
    "    names = {0: 'noshuffle', 1: 'shuffle', 2: 'bitshuffle'}\n"
    "    return ({'name': 'blosc', 'configuration': {'cname': cname, 'clevel': 5,\n"
    "             'shuffle': names[shuffle], 'typesize': typesize, 'blocksize': 0}},\n"
    "            numcodecs.Blosc(cname, 5, shuffle))\n"
    "def group(path, attributes=None):\n"
    "    os.makedirs(path, exist_ok=True)\n"
    "    open(path + '/zarr.json', 'w').write(json.dumps(\n"
    "        {'zarr_format': 3, 'node_type': 'group', 'attributes': attributes or {}}))\n";

// gtest builds a new object of this class for each TEST_F, so the two tests share neither a folder
// nor the stores in it and can run alone or in either order. A test body holds only tables of
// Python snippets and expected texts; writing the stores and checking what the reader makes of
// them is left to the helpers of store_fixtures.h, which get the folder from here.
class Zarr3FormatTest : public ::testing::Test {
 protected:
  // Runs before each test body, which makes no such call itself. With both tests in one process
  // the call is therefore made twice, once per fixture object.
  void SetUp() override { addScientificFormats(); }
  // As a member it is constructed before SetUp and belongs to one test. That is why the name
  // bytes_without_endian can stand in both tables, once for a store that reads and once for one
  // that is refused; within a single table, names must differ, since each names a store in this
  // folder.
  TempDir folder;
};

// The reference does not come from a second Zarr reader. zarr3 starts an array full of the fill
// value (NaN when the fill is None), copies in the cells of the chunks it writes, and last turns
// the cells equal to the fill into NaN, comparing in the array's own dtype. A cell of an absent
// chunk and a written cell that happens to equal the fill thus both end as NaN, and the reader
// must give NaN for both.
TEST_F(Zarr3FormatTest, ReadsEveryCodecOrderAndByteOrderAsNumpyHoldsThem) {
  // Edge chunks are stored whole. Shape (7, 5) in chunks (3, 2) gives a 3 x 3 grid, and chunk (2,
  // 2) holds one real cell, row 6 column 4, with five zeros of padding that must not reach the
  // field. An order that reverses the dimensions, [1, 0] or [2, 1, 0], is described as Fortran
  // order; [1, 2, 0] is neither that nor C order, so it is spelled out. The format text names a
  // fill value only when it is a number: with NaN or None there is nothing to turn into missing
  // cells.
  const std::vector<STORE_CASE> cases = {
      {"gzip_c",
       "ref = zarr3(path, values((7, 5), '<f4'), (3, 2), gzip())",
       "",
       {"Zarr v3 (gzip), fill value 0.0 missing", "float32", "little-endian", "C order", 1, {}}},
      {"zstd_big_fortran",
       "ref = zarr3(path, values((7, 5), '<i2'), (4, 3), zstd(), [1, 0], 'big', -7)",
       "",
       {"Zarr v3 (zstd), fill value -7 missing", "int16", "big-endian", "Fortran order", 1, {}}},
      {"blosc_shuffle_transposed_stack",
       "ref = zarr3(path, values((3, 7, 5), '<u8'), (2, 3, 2), blosc('zstd', 1, 8), [1, 2, 0],\n"
       "            fill=0)",
       "",
       {"Zarr v3 (blosc zstd), fill value 0 missing",
        "uint64",
        "little-endian",
        "dimensions stored in the order (1, 2, 0)",
        3,
        {}}},
      {"blosc_bitshuffle_fortran_stack",
       "ref = zarr3(path, values((4, 5, 7), '<f8'), (3, 5, 3), blosc('lz4', 2, 8), [2, 1, 0],\n"
       "            'big', float('nan'))",
       "",
       {"Zarr v3 (blosc lz4)", "float64", "big-endian", "Fortran order", 4, {}}},
      {"uncompressed_v2_keys",
       "ref = zarr3(path, values((7, 5), '<f8'), (3, 3), None, None, 'big', float('nan'), 'v2')",
       "",
       {"Zarr v3 (none)", "float64", "big-endian", "C order", 1, {}}},
      {"default_keys_dotted",
       "ref = zarr3(path, values((6, 11), '<f2'), (4, 4), gzip(1), None, 'little', 0.25,\n"
       "            'default', '.')",
       "",
       {"Zarr v3 (gzip), fill value 0.25 missing", "float16", "little-endian", "C order", 1, {}}},
      {"bytes_without_endian",
       "ref = zarr3(path, values((5, 7), '<u1'), (2, 4), zstd(1), fill=13)",
       "",
       {"Zarr v3 (zstd), fill value 13 missing", "uint8", "", "C order", 1, {}}},
      {"fill_in_hex",
       "ref = zarr3(path, values((7, 5), '<f4'), (3, 2), zstd(1), fill=2.5,\n"
       "            fill_text='0x40200000')",
       "",
       {"Zarr v3 (zstd), fill value \"0x40200000\" missing",
        "float32",
        "little-endian",
        "C order",
        1,
        {}}},
      {"absent_chunks",
       "ref = zarr3(path, values((7, 5), '<i4'), (3, 2), gzip(1), fill=None,\n"
       "            written=lambda i: (i[0] + i[1]) % 2 == 0)",
       "",
       {"Zarr v3 (gzip)", "int32", "little-endian", "C order", 1, {}}},
      {"absent_stack_chunks",
       "ref = zarr3(path, values((5, 7, 5), '<f4'), (2, 3, 2), zstd(1), fill=float('nan'),\n"
       "            written=lambda i: i[1] == 0 or i[2] == 1)",
       "",
       {"Zarr v3 (zstd)", "float32", "little-endian", "C order", 5, {}}},
      {"nested_group",
       "group(path)\ngroup(path + '/a')\n"
       "ref = zarr3(path + '/a/b', values((7, 5), '>f4'), (3, 3), gzip(1), endian='big')",
       "a/b",
       {"Zarr v3, array a/b (gzip), fill value 0.0 missing",
        "float32",
        "big-endian",
        "C order",
        1,
        {}}},
      {"group_of_one",
       "group(path)\ngroup(path + '/x')\n"
       "ref = zarr3(path + '/x/y', values((5, 9), '<u2'), (2, 4), zstd(1), fill=None)",
       "",
       {"Zarr v3, array x/y (zstd)", "uint16", "little-endian", "C order", 1, {}}},
      // OME-Zarr 0.5 keeps its multiscales under "ome"
      {"ome_0_5",
       "group(path, {'ome': {'version': '0.5', 'multiscales': [{'datasets': [{'path': 's0'},\n"
       "                                                         {'path': 's1'}]}]}})\n"
       "full = values((12, 10), '<f4')\n"
       "ref = zarr3(path + '/s0', full, (4, 4), zstd(1), fill=None)\n"
       "zarr3(path + '/s1', np.ascontiguousarray(full[::2, ::2]), (4, 4), zstd(1), fill=None)",
       "",
       {"Zarr v3, array s0 (zstd)", "float32", "little-endian", "C order", 1, {"s0", "s1"}}},
  };
  // The prelude uses np and values without defining them, so it works only after kPythonValues,
  // which the helper puts first. In the hex case the reference is masked with 2.5 while zarr.json
  // holds 0x40200000, the bits of that float32: exponent 128 gives a factor 2, the fraction gives
  // 1.25. In absent_chunks the rule on i[0] + i[1] writes 5 of the 9 chunks, in a checkerboard.
  expectStoresAsReferenced(folder, kPythonZarr3, "zarr", cases);
}

// Most rows write a store of the kind that reads, then change one thing in its zarr.json, so that
// the expected message can be put down to that change alone. The others damage a chunk, give a
// fill that does not fit the type, or ask a group for an array it does not hold. Each row also
// pins the wording, so a new message in the reader needs its row changed too.
TEST_F(Zarr3FormatTest, RefusesWhatIsNotRead) {
  // meta passes the parsed metadata to change and ignores what that returns, so change must alter
  // the dictionary in place. A lambda cannot hold an assignment, hence update, append and
  // __setitem__ in the rows. In a store from good, codecs[0] is bytes and codecs[1] is zstd; with
  // order given, transpose moves to codecs[0], which is where bad_transpose edits it.
  const std::string helpers =
      "def good(path, **more):\n"
      "    zarr3(path, values((7, 5), '<f4'), (3, 2), zstd(1), **more)\n"
      "def meta(path, change):\n"
      "    m = json.load(open(path + '/zarr.json'))\n"
      "    change(m)\n"
      "    open(path + '/zarr.json', 'w').write(json.dumps(m))\n";
  // Rows stop after the message, leaving frame at 0 and bytesPerCell at 8 from the struct's
  // defaults. The missing endian is refused here because float32 has more than one byte per
  // element; the same omission reads for uint8 in the test above. damaged_chunk leaves zarr.json
  // whole and replaces the middle chunk by 34 bytes, so the failure must come from decoding and
  // must name the chunk. In the last message, "a" is the array's path, followed by its shape and
  // type.
  const std::vector<REFUSED_STORE> cases = {
      {"sharded",
       "good(path)\nmeta(path, lambda m: m.update(codecs=[{'name': 'sharding_indexed',\n"
       "    'configuration': {'chunk_shape': [1, 1], 'codecs': [{'name': 'bytes'}]}}]))",
       "", "its chunks go through the codec 'sharding_indexed', which is not read here"},
      {"checksummed", "good(path)\nmeta(path, lambda m: m['codecs'].append({'name': 'crc32c'}))",
       "", "the codec 'crc32c', which is not read here"},
      {"lzma",
       "good(path)\nmeta(path, lambda m: m['codecs'].__setitem__(1, {'name': 'numcodecs.lzma'}))",
       "", "the codec 'numcodecs.lzma', which is not read here"},
      {"two_compressors", "good(path)\nmeta(path, lambda m: m['codecs'].append(gzip()[0]))", "",
       "the codec 'gzip' in a place where it is not read"},
      {"no_bytes_codec", "good(path)\nmeta(path, lambda m: m.update(codecs=[]))", "",
       "its codecs have no bytes codec"},
      {"bytes_without_endian",
       "good(path)\nmeta(path, lambda m: m['codecs'][0].update(configuration={}))", "",
       "its bytes codec gives no endian (little or big) for its float32 elements"},
      {"bad_transpose",
       "good(path, order=[1, 0])\n"
       "meta(path, lambda m: m['codecs'][0]['configuration'].update(order=[0, 0]))",
       "", "its transpose codec's order [0,0] is not an order of its 2 dimensions"},
      {"rectilinear",
       "good(path)\nmeta(path, lambda m: m.update(chunk_grid={'name': 'rectilinear'}))", "",
       "its chunk grid {\"name\":\"rectilinear\"} is not read (regular grids are)"},
      {"complex", "good(path)\nmeta(path, lambda m: m.update(data_type='complex64'))", "",
       "its data_type 'complex64' is not read"},
      {"booleans", "good(path)\nmeta(path, lambda m: m.update(data_type='bool'))", "",
       "its data_type 'bool' is not read"},
      {"other_keys",
       "good(path)\nmeta(path, lambda m: m.update(chunk_key_encoding={'name': 'mine'}))", "",
       "its chunk key encoding {\"name\":\"mine\"} is not read"},
      {"transformed",
       "good(path)\nmeta(path, lambda m: m.update(storage_transformers=[{'name': 'x'}]))", "",
       "storage transformers, which are not read here"},
      {"node_of_another_kind", "good(path)\nmeta(path, lambda m: m.update(node_type='table'))", "",
       "its zarr.json's node_type is \"table\", neither array nor group"},
      {"format_4", "good(path)\nmeta(path, lambda m: m.update(zarr_format=4))", "",
       "zarr_format 4, not 3"},
      {"integer_fill_for_floats",
       "zarr3(path, values((7, 5), '<i2'), (3, 2), zstd(1), fill=0, fill_text='NaN')", "",
       "its fill_value \"NaN\" is not a value of its dtype 'int16'"},
      {"damaged_chunk",
       "good(path)\nopen(path + '/c/1/1', 'wb').write(b'(\\xb5/\\xfd' + bytes(30))", "",
       "chunk c/1/1: its zstd data cannot be decoded"},
      {"group_without_it", "group(path)\ngood(path + '/a')", "zz",
       "it holds no array zz; it holds a (7, 5) float32"},
  };
  // helpers is a std::string, which is what lets the character array be joined to it with +. Both
  // parts go into one prelude because good and meta call zarr3, zstd and json, which only
  // kPythonZarr3 brings in.
  expectStoresRefused(folder, kPythonZarr3 + helpers, "zarr", cases);
}

}  // namespace
