// Volumes read from files (VOLUME_FILE.h) against the arrays each format's
// own Python tools give back for them (np.load, h5py, astropy, tifffile,
// zarr), cell for cell: whole volumes and slabs of every format that reads
// frames, lopsided so that a flip, a transpose or a plane out of place
// shows; stacks of volumes in C and Fortran order; a slab of a truncated
// file that needs only the planes there; the component names of a vector
// field; and a must-fail table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SCIENTIFIC_FORMATS.h"
#include "VOLUME_FILE.h"
#include "file_bytes.h"
#include "python_script.h"
#include "temp_dir.h"

namespace {

// Each file is written with its format's tool, then read back with the same
// tool; what it gives is kept as `<name>.ref` (':' and '/' made '_'),
// C-ordered float32 (T, D, H, W) (T = 1 for a 3-D dataset), the reference
// the reader must match.
const char kFixtures[] = R"(
import numpy as np, h5py, tifffile, zarr
from astropy.io import fits

rng = np.random.default_rng(7)
def volume(shape, dtype=np.float32):
    # every cell different, a slope along each axis of its own size
    grid = np.indices(shape).astype(np.float64)
    slopes = [0.37, -1.9, 0.11, 2.3][-len(shape):]
    a = sum(s * g for s, g in zip(slopes, grid)) + rng.standard_normal(shape)
    return a.astype(dtype)

def keep(name, array):
    ref = name.replace(':', '_').replace('/', '_') + '.ref'
    np.ascontiguousarray(array, dtype=np.float32).tofile(ref)

a = volume((9, 10, 12)); np.save('c.npy', a); keep('c.npy', np.load('c.npy'))
b = np.asfortranarray(volume((7, 8, 16), np.float64)); np.save('f.npy', b)
keep('f.npy', np.load('f.npy'))
c = (volume((5, 6, 7)) * 100).astype('>i2'); np.save('i.npy', c); keep('i.npy', np.load('i.npy'))
with h5py.File('cube.h5', 'w') as f:
    f.create_dataset('group/vol', data=volume((9, 10, 12)), chunks=(2, 5, 4))
    f['four'] = volume((2, 3, 4, 5))
    f['flat'] = volume((10, 12))
with h5py.File('cube.h5', 'r') as f:
    keep('cube.h5:/group/vol', f['group/vol'][...])
    keep('cube.h5:/flat', f['flat'][...])
fits.PrimaryHDU(volume((7, 8, 16))).writeto('cube.fits')
keep('cube.fits', fits.getdata('cube.fits'))
tifffile.imwrite('pages.tif', volume((9, 10, 12)))
keep('pages.tif', tifffile.imread('pages.tif'))
z = zarr.open('vol.zarr', mode='w', shape=(9, 10, 12), chunks=(4, 3, 5), dtype='<f4')
z[...] = volume((9, 10, 12)); keep('vol.zarr', zarr.open('vol.zarr', mode='r')[...])
np.savez_compressed('arrays.npz', u=volume((7, 8, 16)), v=volume((7, 8, 16)), w=volume((7, 8, 9)))
with np.load('arrays.npz') as n:
    keep('arrays.npz:v', n['v'])
s = volume((3, 5, 6, 7)); np.save('stack4.npy', s); keep('stack4.npy', np.load('stack4.npy'))
np.save('stack4f.npy', np.asfortranarray(s)); keep('stack4f.npy', np.load('stack4f.npy'))
np.save('plane.npy', volume((10, 12))); keep('plane.npy', np.load('plane.npy'))
# the header promises 9 planes, the file holds 6
np.save('short.npy', a)
data = open('short.npy', 'rb').read()
open('short.npy', 'wb').write(data[:len(data) - 3 * 10 * 12 * 4])
)";

// The fixture files are written once for the suite, since the script that makes them is run once
// and the tests only compare against its output. One test adds a file of its own to the folder,
// under a name no other test uses, so the order of the tests does not matter.
class VolumeFileTest : public ::testing::Test {
 protected:
  // The formats are registered before the first read. The folder is made before the script runs,
  // because the script writes into it; if the script fails, the fatal assertion returns from here
  // with the script's output as the message.
  static void SetUpTestSuite() {
    addScientificFormats();
    folder = new TempDir();
    std::string output;
    ASSERT_TRUE(runPythonScript(kFixtures, folder->path(), output)) << output;
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static std::string path(const std::string& name) { return folder->file(name); }
  // Gives the tool's own reading of a dataset as a flat array. The name is changed exactly as the
  // script's keep() changes it: cube.h5:/group/vol becomes cube.h5__group_vol.ref, with one
  // underscore for the colon and one for each slash.
  static std::vector<float> reference(const std::string& name) {
    std::string file = name + ".ref";
    for (char& c : file) {
      c = c == ':' || c == '/' ? '_' : c;
    }
    // The folder is put in front only after the replacement, so the slashes of its own path stay
    // as they are.
    const std::vector<unsigned char> bytes = readBytes(path(file));
    // The file is bare float32 cells in the machine's byte order, as tofile wrote them, with no
    // header to skip. A missing or cut file shows as a wrong count, which the caller checks before
    // it indexes.
    std::vector<float> cells(bytes.size() / sizeof(float));
    std::memcpy(cells.data(), bytes.data(), cells.size() * sizeof(float));
    return cells;
  }
  static TempDir* folder;
};
// A static data member needs this one definition outside its class. It starts null and is set in
// SetUpTestSuite, so path() and reference() work only after that has run.
TempDir* VolumeFileTest::folder = nullptr;

// The sizes run from the fastest axis to the slowest, the reverse of numpy's shape: an array of
// shape (9, 10, 12) is width 12, height 10, depth 9. The volumes count is 1 unless the file holds
// a 4-D stack.
struct VOLUME_CASE {
  const char* name;  // as the reader is given it: FILE or FILE:PART
  int width, height, depth, volumes;
};

// The cells of volume t, planes [z0, z1), against the reference's.
void expectCells(const FIELD_3D& got, const std::vector<float>& want, const VOLUME_CASE& c, int t,
                 int z0, int z1) {
  // An empty slab (z0 == z1) must come back with no width and no height either, not as a
  // plane-sized field of depth 0. The sizes are fatal checks so that the loops below never index a
  // field of another shape; they leave this helper only, and the calling test goes on.
  ASSERT_EQ(got.xRes(), z1 > z0 ? c.width : 0);
  ASSERT_EQ(got.yRes(), z1 > z0 ? c.height : 0);
  ASSERT_EQ(got.zRes(), z1 - z0);
  const long long plane = static_cast<long long>(c.width) * c.height;
  // Counts the cells that differ, while only the first three are listed, so that a flipped volume
  // does not print hundreds of lines.
  int wrong = 0;
  for (int z = z0; z < z1; z++) {
    for (int y = 0; y < c.height; y++) {
      // The flat index grows fastest along x, then y, z and t. In the 7 x 6 x 5 stack, cell (4, 3)
      // of plane 2 in volume 1 is ((1 * 5 + 2) * 6 + 3) * 7 + 4 = 319.
      for (int x = 0; x < c.width; x++) {
        // a[t, z, y, x] of the tool's array
        const float expected =
            want[((static_cast<long long>(t) * c.depth + z) * c.height + y) * c.width + x];
        // A slab numbers its planes from 0, so plane 6 of the volume is plane 2 of the slab [4,
        // 9).
        const float cell = got(x, y, z - z0);
        // The count goes up only on a mismatch, because && stops at the first false part. The
        // comparison is exact: a reader has to convert to float32 just as numpy does, with no
        // tolerance for rounding.
        if (cell != expected && wrong++ < 3) {
          ADD_FAILURE() << c.name << " volume " << t << " cell (" << x << ", " << y << ", " << z
                        << "): " << cell << ", not " << expected;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << c.name << " of " << plane * (z1 - z0) << " cells";
}

// For each file the layout is checked first, then each volume is read whole and again in slabs.
// Both readings are held against the same reference, so a slab that starts at the wrong plane
// fails even where the whole volume is right.
TEST_F(VolumeFileTest, ReadsEveryFormatAsItsOwnToolsGiveTheArray) {
  // The rows differ in what the reader has to undo: Fortran order and doubles in f.npy, big-endian
  // 16-bit integers in i.npy, chunks that do not divide the volume evenly in the HDF5 and zarr
  // files. A 2-D array counts as a volume of one plane.
  const std::vector<VOLUME_CASE> cases = {
      {"c.npy", 12, 10, 9, 1},     {"f.npy", 16, 8, 7, 1},
      {"i.npy", 7, 6, 5, 1},       {"cube.h5:/group/vol", 12, 10, 9, 1},
      {"cube.fits", 16, 8, 7, 1},  {"pages.tif", 12, 10, 9, 1},
      {"vol.zarr", 12, 10, 9, 1},  {"arrays.npz:v", 16, 8, 7, 1},
      {"stack4.npy", 7, 6, 5, 3},  {"stack4f.npy", 7, 6, 5, 3},
      {"plane.npy", 12, 10, 1, 1}, {"cube.h5:/flat", 12, 10, 1, 1},
  };
  for (const VOLUME_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path(c.name);
    const std::vector<float> want = reference(c.name);
    // This must hold before expectCells indexes the reference. The cast on the first factor makes
    // the whole product size_t; stack4.npy gives 7 * 6 * 5 * 3 = 630.
    ASSERT_EQ(want.size(), static_cast<size_t>(c.width) * c.height * c.depth * c.volumes);
    VOLUME_FILE_LAYOUT layout;
    std::string error;
    ASSERT_TRUE(describeVolumeFile(file, layout, error)) << error;
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    EXPECT_EQ(layout.depth, c.depth);
    EXPECT_EQ(layout.volumes, c.volumes);
    for (int t = 0; t < c.volumes; t++) {
      // The same options serve the whole read and the slabs, so both take their planes from volume
      // t.
      VOLUME_READ_OPTIONS options;
      options.volume = t;
      FIELD_3D whole;
      ASSERT_TRUE(readVolumeFile(file, whole, error, options)) << error;
      expectCells(whole, want, c, t, 0, c.depth);
      // slabs as ranks read them: a plane, a run, the rest, none
      const int cuts[][2] = {
          {0, 1}, {1, c.depth / 2 + 1}, {c.depth / 2, c.depth}, {c.depth, c.depth}};
      // At depth 9 the cuts are [0, 1), [1, 5), [4, 9) and [9, 9). Two of them start inside the
      // volume, and the last asks for no planes at its very end, which must succeed and give an
      // empty field.
      for (const auto& cut : cuts) {
        if (cut[0] > cut[1]) {
          continue;
        }
        // A new field for each cut, so that cells left from the slab before cannot pass for the
        // ones just read.
        FIELD_3D slab;
        ASSERT_TRUE(readVolumeSlab(file, cut[0], cut[1], slab, error, options)) << error;
        expectCells(slab, want, c, t, cut[0], cut[1]);
      }
    }
  }
}

// The file holds planes 0 to 5 of the 9 its header promises. A slab that ends at plane 5 must
// read, and one that goes past it must fail.
TEST_F(VolumeFileTest, ASlabNeedsOnlyItsOwnPlanesInTheFile) {
  const VOLUME_CASE c = {"short.npy", 12, 10, 9, 1};
  std::string error;
  FIELD_3D slab;
  ASSERT_TRUE(readVolumeSlab(path(c.name), 2, 6, slab, error)) << error;
  // The script saved short.npy from the array of c.npy before cutting it, so the reference of
  // c.npy serves here.
  expectCells(slab, reference("c.npy"), c, 0, 2, 6);
  // Planes 4 and 5 are there and 6 is the first one missing, so the message must name 6, counted
  // in the volume and not in the slab, where it would be 2.
  EXPECT_FALSE(readVolumeSlab(path(c.name), 4, 8, slab, error));
  EXPECT_NE(error.find("(plane 6 of the volume)"), std::string::npos) << error;
}

TEST_F(VolumeFileTest, RefusesWhatItCannotReadLeavingTheVolumeAsItWas) {
  // A row goes to readVolumeFile when z1 is negative and to readVolumeSlab otherwise. A negative
  // z0 is therefore tested together with a z1 that is not negative.
  struct REFUSED {
    const char* name;
    int volume, z0, z1;  // z1 < 0: the whole volume
    long long bytesPerCell;
    const char* says;
  };
  // The ranges given are half open but the messages name the last plane included: 5 and 10 are
  // reported as planes 5 to 9, and the reversed 4 and 3 as 4 to 2. Volumes count from 0, so volume
  // 1 of a one-volume file is already out of range. The row of 1LL << 40 bytes per cell asks for
  // 1080 times that, to reach the memory check with a small file.
  const std::vector<REFUSED> cases = {
      {"absent.npy", 0, 0, -1, 4, "cannot open it"},
      {"cube.h5:/four", 0, 0, -1, 4, "4-D dataset"},
      {"cube.h5:/nothing", 0, 0, -1, 4, "/nothing"},
      {"c.npy", 1, 0, -1, 4, "holds 1 volume, and volume 1 is not one of them"},
      {"stack4.npy", 3, 0, -1, 4, "holds 3 volumes, and volume 3 is not one of them"},
      {"stack4.npy", -1, 0, -1, 4, "volume -1 is not one of them"},
      {"c.npy", 0, 5, 10, 4, "planes 0 to 8, and planes 5 to 9 are not among them"},
      {"c.npy", 0, -1, 3, 4, "planes -1 to 2"},
      {"c.npy", 0, 4, 3, 4, "planes 4 to 2"},
      {"c.npy", 0, 0, -1, 1LL << 40, "of memory"},
      {"short.npy", 0, 0, -1, 4, "(plane 6 of the volume)"},
  };
  for (const REFUSED& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.says);
    // The output starts with a shape and a marked cell that no fixture has, so a reader that
    // resizes or fills it before it fails is caught below.
    FIELD_3D out(2, 3, 1);
    out(1, 2, 0) = 5.0f;
    VOLUME_READ_OPTIONS options;
    options.volume = c.volume;
    options.bytesPerCell = c.bytesPerCell;
    std::string error;
    const bool read = c.z1 < 0 ? readVolumeFile(path(c.name), out, error, options)
                               : readVolumeSlab(path(c.name), c.z0, c.z1, out, error, options);
    EXPECT_FALSE(read);
    // The message must carry the full name as it was given, part included, and then the reason.
    EXPECT_NE(error.find(" Cannot read " + path(c.name) + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(out.xRes(), 2);
    EXPECT_EQ(out.zRes(), 1);
    EXPECT_EQ(out(1, 2, 0), 5.0f);
  }
}

// The split goes by the names alone: cube.h5 holds no /u, /v or /w, yet its list is split. It does
// depend on the file before the colon, since a list after a file that is absent stays whole.
TEST_F(VolumeFileTest, ComponentNamesSplitThePartsOfOneFile) {
  // a file whose own name holds a colon and commas is one component
  writeBytes(path("odd:u,v"), readBytes(path("c.npy")));
  struct NAMES {
    std::string given;
    std::vector<std::string> want;
  };
  const std::vector<NAMES> cases = {
      {path("cube.h5") + ":/u,/v,/w",
       {path("cube.h5") + ":/u", path("cube.h5") + ":/v", path("cube.h5") + ":/w"}},
      {path("arrays.npz") + ":u,v", {path("arrays.npz") + ":u", path("arrays.npz") + ":v"}},
      {path("cube.h5") + ":/group/vol", {path("cube.h5") + ":/group/vol"}},
      {path("c.npy"), {path("c.npy")}},
      {path("absent.h5") + ":/u,/v", {path("absent.h5") + ":/u,/v"}},
      {path("odd:u,v"), {path("odd:u,v")}},
  };
  for (const NAMES& c : cases) {
    EXPECT_EQ(componentFileNames(c.given), c.want) << c.given;
  }
}

// The first component sets the grid the others are held to.
TEST_F(VolumeFileTest, ComponentsMustShareOneGrid) {
  VOLUME_FILE_LAYOUT layout;
  std::string error;
  ASSERT_TRUE(
      describeComponentFiles(componentFileNames(path("arrays.npz") + ":u,v"), layout, error))
      << error;
  // The array has shape (7, 8, 16), so its last axis is the width and its first the depth.
  EXPECT_EQ(layout.width, 16);
  EXPECT_EQ(layout.depth, 7);
  struct MISMATCH {
    std::vector<std::string> names;
    std::string says;
  };
  // The rows differ in one way each where they can: w is narrower than u, and the message must
  // name both files with their sizes; stack4.npy has another shape and three volumes; and a
  // component that cannot be read at all must fail with its own reason.
  const std::vector<MISMATCH> cases = {
      {componentFileNames(path("arrays.npz") + ":u,v,w"),
       path("arrays.npz") + ":w: it holds 9 x 8 x 7 cells, but " + path("arrays.npz") +
           ":u holds 16 x 8 x 7"},
      {{path("c.npy"), path("stack4.npy")}, "7 x 6 x 5 (3 volumes)"},
      {{path("c.npy"), path("cube.h5:/nothing")}, "/nothing"},
  };
  for (const MISMATCH& c : cases) {
    // The layout and the error are used again from the calls before, so the message is searched
    // for words that belong to this row.
    EXPECT_FALSE(describeComponentFiles(c.names, layout, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
