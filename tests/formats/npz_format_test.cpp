// The .npz reader against archives numpy writes (np.savez: stored members,
// np.savez_compressed: deflated ones; zip64 records as Python's zipfile
// writes them), each array compared cell by cell with what np.load reads:
// dtypes of both byte orders, C and Fortran order, lopsided sizes, named and
// unnamed arrays, stacks read a frame at a time; and the must-fail table of
// archives that are broken, lie or hold what is not read.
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

// One archive and what reading it must give. Name, writer, part and read go over to a STORE_CASE;
// key stays behind in the script line that loads the expected array, so what the reader is asked
// for and what numpy is asked for can differ.
struct NPZ_CASE {
  std::string name;    // the archive, and how the script writes it
  std::string writer;  // Python that writes `path`
  // Goes after a colon behind the archive's path. Left empty, the reader has to pick the array
  // itself, which works here as long as the archive holds a single 2-D or 3-D array.
  std::string part;    // FILE:PART, "" for none
  // Needed even when part is empty, and not always equal to it: part "a.npy" and part "a" both
  // stand for np.load's key "a".
  std::string key;     // the array np.load gives for it
  STORE_READ read;
};

class NpzFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { addScientificFormats(); }
  TempDir folder;
};

// Numpy is the judge here: each case's expected cells come from loading the finished archive back
// with np.load, not from the formula that filled it. The cells thus follow the array's logical
// rows and columns, and a Fortran-order member must read the same as a C-order one.
TEST_F(NpzFormatTest, ReadsEveryArrayAsNpLoadDoes) {
  // Shapes are never square where one array is compared, so swapped rows and columns show. The
  // number after the order is the frame count: (4, 7, 5) gives 4 frames of 7 rows, a 2-D array
  // gives 1. The zip64 rows change limits that are globals of Python's zipfile module, and all
  // rows share one script, so they must restore them before the next row runs. The twelve 0xff
  // bytes from offset 8 of the end record fill both entry counts, the directory's size and its
  // offset, which sends a reader to the zip64 records for them.
  const std::vector<NPZ_CASE> cases = {
      {"stored_f4",
       "np.savez(path, field=values((7, 5), '<f4'))",
       "",
       "field",
       {"NumPy .npz, array field (stored)", "float32", "little-endian", "C order", 1, {}}},
      {"deflated_big_i2",
       "np.savez_compressed(path, field=values((7, 5), '>i2', 'F'))",
       "",
       "field",
       {"NumPy .npz, array field (deflated)", "int16", "big-endian", "Fortran order", 1, {}}},
      // the one 2-D array among coordinates
      {"field_and_axes",
       "np.savez_compressed(path, x=values((5,), '<f8'), field=values((9, 4), '<f8'), "
       "y=values((9,), '<f8'))",
       "",
       "field",
       {"NumPy .npz, array field (deflated)", "float64", "little-endian", "C order", 1, {}}},
      {"named_u1",
       "np.savez(path, a=values((7, 5), '|u1'), b=values((5, 7), '>u8'))",
       "a",
       "a",
       {"NumPy .npz, array a (stored)", "uint8", "", "C order", 1, {}}},
      {"named_big_u8",
       "np.savez(path, a=values((7, 5), '|u1'), b=values((5, 7), '>u8', 'F'))",
       "b",
       "b",
       {"NumPy .npz, array b (stored)", "uint64", "big-endian", "Fortran order", 1, {}}},
      {"named_with_suffix",
       "np.savez_compressed(path, a=values((3, 8), '<i4'), b=values((2, 2), '<i4'))",
       "a.npy",
       "a",
       {"NumPy .npz, array a (deflated)", "int32", "little-endian", "C order", 1, {}}},
      {"positional_stack_fortran",
       "np.savez_compressed(path, values((4, 7, 5), '<f4', 'F'))",
       "",
       "arr_0",
       {"NumPy .npz, array arr_0 (deflated)", "float32", "little-endian", "Fortran order", 4, {}}},
      {"stored_stack_f2",
       "np.savez(path, s=values((3, 6, 11), '>f2'))",
       "",
       "s",
       {"NumPy .npz, array s (stored)", "float16", "big-endian", "C order", 3, {}}},
      // frames of megabytes: later frames are inflated to, earlier ones again
      // from the start
      {"large_deflated_stack",
       "np.savez_compressed(path, s=values((3, 300, 200), '<f8'))",
       "",
       "s",
       {"NumPy .npz, array s (deflated)", "float64", "little-endian", "C order", 3, {}}},
      {"large_deflated_fortran_stack",
       "np.savez_compressed(path, s=values((3, 200, 300), '>f4', 'F'))",
       "",
       "s",
       {"NumPy .npz, array s (deflated)", "float32", "big-endian", "Fortran order", 3, {}}},
      // zip64 records and extra fields throughout, as zipfile writes them
      // past its limits; the end record's fields saturated as well
      {"zip64_deflated",
       "zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = -1, 0\n"
       "np.savez_compressed(path, a=values((7, 5), '<f4'))\n"
       "zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = (1 << 31) - 1, (1 << 16) - 1\n"
       "data = bytearray(open(path, 'rb').read())\n"
       "end = data.rfind(b'PK\\x05\\x06')\n"
       "data[end + 8:end + 20] = b'\\xff' * 12\n"
       "open(path, 'wb').write(data)",
       "",
       "a",
       {"NumPy .npz, array a (deflated)", "float32", "little-endian", "C order", 1, {}}},
      {"zip64_stored_stack",
       "zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = -1, 0\n"
       "np.savez(path, a=values((2, 7, 5), '>i8'), b=values((3,), '<f4'))\n"
       "zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = (1 << 31) - 1, (1 << 16) - 1",
       "",
       "a",
       {"NumPy .npz, array a (stored)", "int64", "big-endian", "C order", 2, {}}},
  };
  std::vector<STORE_CASE> stores;
  // The added line leaves the array in `ref`, the name the shared script writes out as reference
  // cells. It starts on a new line because a writer may be several statements, and it must follow
  // the writer, since it opens the archive just written.
  for (const NPZ_CASE& c : cases)
    stores.push_back({c.name, c.writer + "\nref = np.load(path)['" + c.key + "']", c.part, c.read});
  // The prelude is empty because the shared script already imports numpy and zipfile, which is all
  // these writers use.
  expectStoresAsReferenced(folder, "", "npz", stores);
}

// Most rows write a valid archive and then spoil one thing in it, so that the wanted message can
// only come from the check for that thing. `edited` hands its callback the offsets of the end
// record and of the first directory entry. `put` replaces exactly as many bytes as it writes, so
// the archive keeps its length and those offsets stay valid through several puts.
TEST_F(NpzFormatTest, RefusesArchivesThatAreBrokenLieOrHoldNoArrayRead) {
  // byte offsets of the records numpy's archives of one member hold
  const std::string edits =
      "def edited(path, edit):\n"
      "    data = bytearray(open(path, 'rb').read())\n"
      "    edit(data, data.rfind(b'PK\\x05\\x06'), data.find(b'PK\\x01\\x02'))\n"
      "    open(path, 'wb').write(data)\n"
      "def put(data, at, size, value):\n"
      "    data[at:at + size] = value.to_bytes(size, 'little')\n"
      "def get(data, at, size):\n"
      "    return int.from_bytes(data[at:at + size], 'little')\n"
      "def npy_bytes(a):\n"
      "    import io\n"
      "    out = io.BytesIO()\n"
      "    np.save(out, a)\n"
      "    return out.getvalue()\n"
      "def archive(path, method, members):\n"
      "    with zipfile.ZipFile(path, 'w', method) as z:\n"
      "        for name, data in members:\n"
      "            z.writestr(name, data)\n";
  // A single stored member with 7 x 5 x 4 = 140 bytes of cells. Behind them come a 51-byte
  // directory entry (46 plus the 5 letters of a.npy) and the 22-byte end record, so the cells lie
  // 74 to 213 bytes from the end. The byte changed at -200 is therefore a cell, the .npy header
  // stays intact, and just the checksum can tell. The closing newline lets a row append its edit
  // directly.
  const std::string good = "np.savez(path, a=values((7, 5), '<f4'))\n";
  // The cells take 70 x 50 x 4 = 14000 bytes, the number one message quotes. With the directory's
  // size lowered by 1000, the member has room for 13000 bytes of cells after its .npy header,
  // fewer than the header's shape needs.
  const std::string deflated = "np.savez_compressed(path, a=values((70, 50), '<f4'))\n";
  // Offsets from the end record: 4 the disk number, 8 and 10 the entry counts, 16 the directory's
  // offset. From a directory entry: 8 the flags, 20 the compressed size, 24 the full size, 42 the
  // local header's offset. Some edits come in pairs so that no other mismatch is met first: both
  // sizes become 5000, since a stored member with two different sizes is refused for that, and the
  // encryption bit is set in the local header too, at 6. The last number is the frame asked for: 3
  // is one past the end of a stack of 3.
  const std::vector<REFUSED_STORE> cases = {
      {"cut_short", good + "data = open(path, 'rb').read()\nopen(path, 'wb').write(data[:200])", "",
       "no zip end record", 0},
      {"directory_past_end", good + "edited(path, lambda d, end, cd: put(d, end + 16, 4, 100000))",
       "", "runs past the end of the archive", 0},
      {"entries_lie",
       good + "edited(path, lambda d, end, cd: (put(d, end + 8, 2, 500), "
              "put(d, end + 10, 2, 500)))",
       "", "cannot hold the 500 entries", 0},
      {"several_disks", good + "edited(path, lambda d, end, cd: put(d, end + 4, 2, 1))", "",
       "spans several disks", 0},
      {"no_local_header", good + "edited(path, lambda d, end, cd: put(d, cd + 42, 4, 7))", "",
       "its member 'a.npy' has no local header at 7", 0},
      {"data_past_directory",
       good +
           "edited(path, lambda d, end, cd: (put(d, cd + 20, 4, 5000), put(d, cd + 24, 4, 5000)))",
       "", "past the start of the archive's directory", 0},
      {"stored_sizes_differ",
       good + "edited(path, lambda d, end, cd: put(d, cd + 24, 4, "
              "get(d, cd + 24, 4) + 8))",
       "", "is stored, but its directory gives", 0},
      {"stored_byte_changed",
       good + "data = bytearray(open(path, 'rb').read())\ndata[-200] ^= 0x40\n"
              "open(path, 'wb').write(data)",
       "", "CRC-32", 0},
      // read through the stream's buffer, with seeks back
      {"large_stored_byte_changed",
       "np.savez(path, a=values((300, 200), '<f8'))\n"
       "data = bytearray(open(path, 'rb').read())\ndata[-3000] ^= 0x01\n"
       "open(path, 'wb').write(data)",
       "", "CRC-32", 0},
      {"deflated_damaged",
       deflated + "data = bytearray(open(path, 'rb').read())\n"
                  "for k in range(200, 260):\n    data[k] ^= 0x5a\n"
                  "open(path, 'wb').write(data)",
       "", "its member 'a.npy': its", 0},
      {"deflated_shorter_than_said",
       deflated + "edited(path, lambda d, end, cd: put(d, cd + 24, 4, get(d, cd + 24, 4) + 1000))",
       "", "inflates to", 0},
      {"deflated_longer_than_said",
       deflated + "edited(path, lambda d, end, cd: put(d, cd + 24, 4, get(d, cd + 24, 4) - 1000))",
       "", "promises 14000 bytes", 0},
      {"encrypted",
       good + "edited(path, lambda d, end, cd: (put(d, cd + 8, 2, 1), put(d, 6, 2, 1)))", "",
       "its member 'a.npy' is encrypted", 0},
      {"bzip2_member",
       "archive(path, zipfile.ZIP_BZIP2, [('a.npy', npy_bytes(values((7, 5), '<f4')))])", "",
       "bzip2 (method 12), which is not read", 0},
      {"lzma_member",
       "archive(path, zipfile.ZIP_LZMA, [('a.npy', npy_bytes(values((7, 5), '<f4')))])", "",
       "LZMA (method 14), which is not read", 0},
      {"member_not_npy", "archive(path, zipfile.ZIP_DEFLATED, [('a.npy', b'not an array' * 9)])",
       "", "its member 'a.npy' is not a .npy array", 0},
      {"named_member_not_npy",
       "archive(path, zipfile.ZIP_STORED, [('a.npy', npy_bytes(values((7, 5), '<f4'))), "
       "('notes.txt', b'hello')])",
       "notes.txt", "its member 'notes.txt' is not a .npy array", 0},
      {"named_array_absent", "np.savez(path, a=values((7, 5), '<f4'), b=values((3,), '>i2'))", "zz",
       "it holds no array zz; it holds a (7, 5) float32, b (3,) int16", 0},
      {"several_arrays",
       "np.savez_compressed(path, a=values((7, 5), '<f4'), b=values((2, 3, 4), '<f8'), "
       "c=values((4,), '<f8'))",
       "", "several 2-D or 3-D arrays: a (7, 5) float32, b (2, 3, 4) float64; name one as", 0},
      {"only_lines", "np.savez(path, x=values((4,), '<f8'), y=values((9,), '<f8'))", "",
       "it holds no 2-D or 3-D array (x (4,) float64, y (9,) float64)", 0},
      {"one_line", "np.savez(path, x=values((4,), '<f8'))", "",
       "its array x: it holds a 1-D array of shape (4,)", 0},
      {"one_complex", "np.savez(path, z=values((3, 4), '<f8') * 1j)", "",
       "its array z: its dtype '<c16' is not read", 0},
      {"frame_past_last", "np.savez_compressed(path, s=values((3, 4, 5), '<f4'))", "",
       "it holds 3 frames, and frame 3 is not one of them", 3},
  };
  // The helpers in `edits` go in as the prelude, ahead of every writer that calls them and behind
  // the import of zipfile that `archive` relies on.
  expectStoresRefused(folder, edits, "npz", cases);
}

}  // namespace
