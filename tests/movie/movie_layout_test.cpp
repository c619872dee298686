// The written file, walked atom by atom by the tests' own parser: every atom's
// type, place and size, every fixed field, and the sample tables' chain, for
// movies of 0, 1 and several frames.
#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "movie_test_support.h"

namespace {

// Writes small movies, parses the resulting files and compares them with tables worked out by hand
// for n frames. A test writes a file, parse() turns it into a list of atoms, a lookup by name and
// the two sample tables, and checkLayout() holds these against expectedMoov() and
// expectedFields(). The checks run from coarse to fine: the tree first, then single fields, then
// the chain of samples, since field positions mean something only once the atoms are where they
// should be. Two tests look at raw bytes or whole files instead.
struct EXPECTED_ATOM {
  const char* type;
  int depth;
  uint64_t offset;  // from the start of "moov", except for "mdat"
  uint64_t size;
};

// The tree as the format lays it out, for n frames.
std::vector<EXPECTED_ATOM> expectedMoov(uint64_t n) {
  // A container's size is its 8 byte head plus its children, so a change to one atom moves the
  // sizes of its parents and the offsets after it. For "stbl" that is 8 + 102 + 24 + 28 + (20 +
  // 4n) + (16 + 4n) = 198 + 8n. Each frame adds 4 bytes to "stsz" and 4 to "stco", hence the 8n in
  // all their ancestors, and the 4n in the offset of "stco", which follows "stsz".
  return {
      {"moov", 0, 0, 657 + 8 * n},   {"mvhd", 1, 8, 108},
      {"trak", 1, 116, 541 + 8 * n}, {"tkhd", 2, 124, 92},
      {"edts", 2, 216, 24},          {"elst", 3, 224, 16},
      {"mdia", 2, 240, 417 + 8 * n}, {"mdhd", 3, 248, 32},
      {"hdlr", 3, 280, 58},          {"minf", 3, 338, 319 + 8 * n},
      {"vmhd", 4, 346, 20},          {"hdlr", 4, 366, 57},
      {"dinf", 4, 423, 36},          {"dref", 5, 431, 28},
      {"alis", 6, 447, 12},          {"stbl", 4, 459, 198 + 8 * n},
      {"stsd", 5, 467, 102},         {"jpeg", 6, 483, 86},
      {"stts", 5, 569, 24},          {"stsc", 5, 593, 28},
      {"stsz", 5, 621, 20 + 4 * n},  {"stco", 5, 641 + 4 * n, 16 + 4 * n},
  };
}

// One field of an atom: `width` bytes at `offset`, either a big-endian number
// or literal bytes.
struct FIELD {
  std::string atom;  // type, with "#2" for the second atom of that type
  // Counted from the start of the atom, so the first byte after the 8 byte head is 8.
  uint64_t offset;
  int width;
  uint64_t number;
  // Empty for a number; checkLayout() picks the kind of comparison by this alone.
  BYTES bytes;
};

FIELD number(const std::string& atom, uint64_t offset, int width, uint64_t value) {
  return {atom, offset, width, value, {}};
}
FIELD text(const std::string& atom, uint64_t offset, const std::string& value) {
  return {atom, offset, static_cast<int>(value.size()), 0, BYTES(value.begin(), value.end())};
}
// Compared as bytes, not as a number, so the run may be longer than 8 bytes, as the 10 at "mvhd"
// 34 are.
FIELD zeros(const std::string& atom, uint64_t offset, int width) {
  return {atom, offset, width, 0, BYTES(static_cast<size_t>(width), 0)};
}
FIELD matrix(const std::string& atom, uint64_t offset) {
  // Nine big-endian 32-bit entries in three rows; entries 0, 4 and 8 start at bytes 0, 16 and 32.
  // Setting byte 1 gives 0x00010000, and byte 32 gives 0x40000000.
  BYTES identity(36, 0);
  identity[1] = 0x01;   // a = 1.0 in 16.16
  identity[17] = 0x01;  // d = 1.0 in 16.16
  identity[32] = 0x40;  // w = 1.0 in 2.30
  return {atom, offset, 36, 0, identity};
}

// Every byte after the head of every leaf atom (and the table heads of "dref",
// "stsd", "stsz" and "stco"), with W and H as the movie's size fields hold them.
std::vector<FIELD> expectedFields(uint32_t n, int W, int H) {
  // The size fields of "tkhd" are 16.16 fixed point: 48 becomes 0x00300000. The cast to unsigned
  // comes first so that the unset size -1 wraps in a defined way, to 0xFFFF0000.
  const uint32_t width16 = static_cast<uint32_t>(W) * 65536u;
  const uint32_t height16 = static_cast<uint32_t>(H) * 65536u;
  std::string compressor(32, '\0');
  // A fixed field of 32 bytes: one length byte, the 19 characters it counts, then 12 zeros. The
  // replacement is as long as what it replaces, so the string stays at 32.
  compressor[0] = 19;
  compressor.replace(1, 19, "Quicktime for Linux");
  return {
      number("mdat", 4, 4, 0x6d646174),
      // movie header
      number("mvhd", 8, 1, 0),
      zeros("mvhd", 9, 3),
      number("mvhd", 12, 4, 0),
      number("mvhd", 16, 4, 0),
      number("mvhd", 20, 4, 30),
      number("mvhd", 24, 4, n),
      number("mvhd", 28, 4, 0x00010000),
      number("mvhd", 32, 2, 0x0100),
      zeros("mvhd", 34, 10),
      matrix("mvhd", 44),
      number("mvhd", 80, 4, 0),
      number("mvhd", 84, 4, 0),
      number("mvhd", 88, 4, 0),
      number("mvhd", 92, 4, 0),
      number("mvhd", 96, 4, n),
      number("mvhd", 100, 4, 0),
      number("mvhd", 104, 4, 2),
      // track header
      number("tkhd", 8, 4, 0x0F),
      number("tkhd", 12, 4, 0),
      number("tkhd", 16, 4, 0),
      number("tkhd", 20, 4, 1),
      number("tkhd", 24, 4, 0),
      number("tkhd", 28, 4, n),
      zeros("tkhd", 32, 8),
      number("tkhd", 40, 2, 0),
      number("tkhd", 42, 2, 0),
      number("tkhd", 44, 2, 0x0100),
      number("tkhd", 46, 2, 0),
      matrix("tkhd", 48),
      number("tkhd", 84, 4, width16),
      number("tkhd", 88, 4, height16),
      // edit list
      number("elst", 8, 4, 0),
      number("elst", 12, 4, 0),
      // media header
      number("mdhd", 8, 4, 0),
      number("mdhd", 12, 4, 0),
      number("mdhd", 16, 4, 0),
      number("mdhd", 20, 4, 30),
      number("mdhd", 24, 4, n),
      number("mdhd", 28, 2, 0),
      number("mdhd", 30, 2, 0xFFFF),
      // media handler
      number("hdlr", 8, 4, 0),
      text("hdlr", 12, "mhlrvide"),
      number("hdlr", 20, 4, 0),
      number("hdlr", 24, 4, 0),
      number("hdlr", 28, 4, 0),
      number("hdlr", 32, 1, 0),
      text("hdlr", 33, "Linux Video Media Handler"),
      // video media information
      number("vmhd", 8, 4, 1),
      number("vmhd", 12, 2, 0x0040),
      number("vmhd", 14, 2, 0x8000),
      number("vmhd", 16, 2, 0x8000),
      number("vmhd", 18, 2, 0x8000),
      // data handler
      number("hdlr#2", 8, 4, 0),
      text("hdlr#2", 12, "dhlralis"),
      number("hdlr#2", 20, 4, 0),
      number("hdlr#2", 24, 4, 0),
      number("hdlr#2", 28, 4, 0),
      number("hdlr#2", 32, 1, 0),
      text("hdlr#2", 33, "Linux Alias Data Handler"),
      // data reference
      number("dref", 8, 4, 0),
      number("dref", 12, 4, 1),
      number("alis", 8, 4, 1),
      // sample description
      number("stsd", 8, 4, 0),
      number("stsd", 12, 4, 1),
      zeros("jpeg", 8, 6),
      number("jpeg", 14, 2, 1),
      number("jpeg", 16, 2, 0),
      number("jpeg", 18, 2, 0),
      text("jpeg", 20, "lnux"),
      number("jpeg", 24, 4, 100),
      number("jpeg", 28, 4, 258),
      number("jpeg", 32, 2, static_cast<uint16_t>(W)),
      number("jpeg", 34, 2, static_cast<uint16_t>(H)),
      number("jpeg", 36, 4, 0x00480000),
      number("jpeg", 40, 4, 0x00480000),
      number("jpeg", 44, 4, 0),
      number("jpeg", 48, 2, 1),
      text("jpeg", 50, compressor),
      number("jpeg", 82, 2, 24),
      number("jpeg", 84, 2, 0xFFFF),
      // time to sample, sample to chunk
      number("stts", 8, 4, 0),
      number("stts", 12, 4, 1),
      number("stts", 16, 4, n),
      number("stts", 20, 4, 1),
      number("stsc", 8, 4, 0),
      number("stsc", 12, 4, 1),
      number("stsc", 16, 4, 1),
      number("stsc", 20, 4, 1),
      number("stsc", 24, 4, 1),
      // table heads of sizes and offsets
      number("stsz", 8, 4, 0),
      number("stsz", 12, 4, 0),
      number("stsz", 16, 4, n),
      number("stco", 8, 4, 0),
      number("stco", 12, 4, n),
  };
}

// Atoms whose every byte after the head the field table must account for.
const char* const kFullyListed[] = {"mvhd",   "tkhd", "elst", "mdhd", "hdlr", "vmhd",
                                    "hdlr#2", "alis", "jpeg", "stts", "stsc"};

struct PARSED_MOVIE {
  BYTES bytes;
  std::vector<ATOM> atoms;
  std::map<std::string, ATOM> byName;  // "hdlr", "hdlr#2", ...
  // Entries of "stsz" and "stco" in frame order; both stay empty if either atom is missing.
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> offsets;
};

PARSED_MOVIE parse(const std::string& path) {
  PARSED_MOVIE movie;
  movie.bytes = readFile(path);
  std::string problem;
  movie.atoms = walkAtoms(movie.bytes, problem);
  // Only noted, not fatal: GoogleTest's ASSERT macros need a function returning void, so the
  // callers get whatever was parsed.
  EXPECT_EQ(problem, "");
  for (const ATOM& atom : movie.atoms) {
    std::string name = atom.type;
    if (movie.byName.count(name) != 0) {
      // Atoms come in file order, so "hdlr" is the media handler and "hdlr#2" the data handler
      // inside "minf". A third atom of one type would replace the second here.
      name += "#2";
    }
    movie.byName[name] = atom;
  }
  if (movie.byName.count("stsz") != 0 && movie.byName.count("stco") != 0) {
    const ATOM stsz = movie.byName["stsz"];
    const ATOM stco = movie.byName["stco"];
    // The number of entries comes from the atom's size, not from its count field, so that the two
    // can be checked against each other. Entries start after the 8 byte head and the 12 bytes of
    // table head, for "stco" 8 bytes; an incomplete last entry is left out.
    for (uint64_t at = stsz.offset + 20; at + 4 <= stsz.offset + stsz.size; at += 4) {
      movie.sizes.push_back(readBig32(movie.bytes, at));
    }
    for (uint64_t at = stco.offset + 16; at + 4 <= stco.offset + stco.size; at += 4) {
      movie.offsets.push_back(readBig32(movie.bytes, at));
    }
  }
  return movie;
}

// Checks the tree, the fields and the sample chain of a movie of n frames W x H.
void checkLayout(const PARSED_MOVIE& movie, uint32_t n, int W, int H) {
  ASSERT_FALSE(movie.atoms.empty());
  const ATOM& mdat = movie.atoms[0];
  EXPECT_EQ(mdat.type, "mdat");
  EXPECT_EQ(mdat.offset, 0u);
  ASSERT_EQ(movie.sizes.size(), n);
  ASSERT_EQ(movie.offsets.size(), n);
  // The start value is 64 bits wide so that the sum is too; a plain 0 would add up in int.
  const uint64_t samples = std::accumulate(movie.sizes.begin(), movie.sizes.end(), uint64_t{0});
  EXPECT_EQ(mdat.size, 8 + samples);

  const std::vector<EXPECTED_ATOM> expected = expectedMoov(n);
  // Must stop the check on a mismatch, because the loop below indexes both lists together.
  ASSERT_EQ(movie.atoms.size(), 1 + expected.size());
  const uint64_t moovStart = mdat.size;
  for (size_t i = 0; i < expected.size(); ++i) {
    const ATOM& atom = movie.atoms[i + 1];
    SCOPED_TRACE(std::string("atom ") + expected[i].type);
    EXPECT_EQ(atom.type, expected[i].type);
    EXPECT_EQ(atom.depth, expected[i].depth);
    EXPECT_EQ(atom.offset, moovStart + expected[i].offset);
    EXPECT_EQ(atom.size, expected[i].size);
  }
  // With no frames this is 8 + 657 = 665 bytes. It also catches bytes left over after "moov".
  EXPECT_EQ(movie.bytes.size(), 8 + samples + 657 + 8 * n);

  // One flag per byte of each fully listed atom, set as fields are compared, so that a byte the
  // field table forgets fails the test instead of passing unseen.
  std::map<std::string, std::vector<bool>> covered;
  for (const char* name : kFullyListed) {
    covered[name] = std::vector<bool>(movie.byName.at(name).size, false);
  }
  for (const FIELD& field : expectedFields(n, W, H)) {
    SCOPED_TRACE(field.atom + " at " + std::to_string(field.offset));
    const ATOM& atom = movie.byName.at(field.atom);
    // Keeps the field inside its atom, and with it the flag index below inside its vector.
    ASSERT_LE(field.offset + field.width, atom.size);
    const uint64_t at = atom.offset + field.offset;
    if (field.bytes.empty()) {
      EXPECT_EQ(readBig(movie.bytes, at, field.width), field.number);
    } else {
      EXPECT_EQ(BYTES(movie.bytes.begin() + at, movie.bytes.begin() + at + field.width),
                field.bytes);
    }
    // Needed because operator[] would add an empty entry for an atom such as "dref", and the flags
    // would then be written past its end.
    if (covered.count(field.atom) != 0) {
      for (int i = 0; i < field.width; ++i) {
        covered[field.atom][field.offset + i] = true;
      }
    }
  }
  for (auto& [name, bytes] : covered) {
    // Starts at 8 because the head, size and type, was compared with the tree above.
    for (size_t i = 8; i < bytes.size(); ++i) {
      EXPECT_TRUE(bytes[i]) << name << " byte " << i << " is not checked";
    }
  }

  // Samples lie back to back from the first byte after the mdat head to moov.
  uint64_t next = 8;
  for (uint32_t k = 0; k < n; ++k) {
    EXPECT_EQ(movie.offsets[k], next) << "frame " << k;
    // Goes on from the offset read, not the one expected, so one misplaced frame doesn't make all
    // later ones fail. The 64-bit sum can't wrap.
    next = movie.offsets[k] + uint64_t{movie.sizes[k]};
  }
  EXPECT_EQ(next, moovStart);
}

// The frame number goes into each picture as its variant; a count of 0 gives an empty list.
std::vector<BLOCK_FRAME> blockFrames(int count, int width, int height) {
  std::vector<BLOCK_FRAME> frames;
  for (int k = 0; k < count; ++k) {
    frames.push_back(makeBlockFrame(width, height, k));
  }
  return frames;
}

struct LAYOUT_CASE {
  int frames;
  int width;
  int height;
};

// Named in test output by what it is, not by its raw bytes.
void PrintTo(const LAYOUT_CASE& c, std::ostream* os) {
  *os << c.frames << " frames of " << c.width << " x " << c.height;
}

class MovieLayoutTest : public testing::TestWithParam<LAYOUT_CASE> {};

TEST_P(MovieLayoutTest, EveryAtomAndFieldInPlace) {
  const LAYOUT_CASE c = GetParam();
  TempDir dir;
  const std::string path = dir.file("movie.mov");
  const std::string printed = writeMovieOf(blockFrames(c.frames, c.width, c.height), path);
  EXPECT_EQ(printed, " Writing movie " + path + "... done.\n");
  // The size is set by the first frame, so without frames the movie still has -1 and the 48 x 32
  // of the case plays no part.
  const int W = c.frames == 0 ? -1 : c.width;
  const int H = c.frames == 0 ? -1 : c.height;
  checkLayout(parse(path), static_cast<uint32_t>(c.frames), W, H);
}

INSTANTIATE_TEST_SUITE_P(Frames, MovieLayoutTest,
                         testing::Values(LAYOUT_CASE{0, 48, 32}, LAYOUT_CASE{1, 48, 32},
                                         LAYOUT_CASE{5, 48, 32}, LAYOUT_CASE{3, 850, 850}),
                         [](const testing::TestParamInfo<LAYOUT_CASE>& info) {
                           // Gives names such as "5frames48x32": GoogleTest wants them unique and
                           // made of letters, digits and underscores.
                           return std::to_string(info.param.frames) + "frames" +
                                  std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST(MovieLayout, EmptyMovieIsComplete665BytesWithUnsetSize) {
  TempDir dir;
  const std::string path = dir.file("empty.mov");
  writeMovieOf({}, path);
  const PARSED_MOVIE movie = parse(path);
  ASSERT_EQ(movie.bytes.size(), 665u);
  EXPECT_EQ(movie.atoms[0].size, 8u);
  const uint64_t tkhd = movie.byName.at("tkhd").offset;
  const uint64_t jpeg = movie.byName.at("jpeg").offset;
  // Spells out the bytes of the unset size by hand, independently of the arithmetic in
  // expectedFields(): -1 in 16.16 is FF FF 00 00 for width and height alike, and the two 16-bit
  // fields of "jpeg" are FF FF each.
  EXPECT_EQ(BYTES(movie.bytes.begin() + tkhd + 84, movie.bytes.begin() + tkhd + 92),
            (BYTES{0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(BYTES(movie.bytes.begin() + jpeg + 32, movie.bytes.begin() + jpeg + 36),
            (BYTES{0xFF, 0xFF, 0xFF, 0xFF}));
}

// Writing must leave the stored frames and counts as they were, or the second file would differ
// from the first.
TEST(MovieLayout, TwoWritesWithoutResetGiveIdenticalFiles) {
  TempDir dir;
  QUICKTIME_MOVIE movie;
  for (const BLOCK_FRAME& frame : blockFrames(4, 40, 24)) {
    movie.addFrame(frame.rgb.data(), frame.width, frame.height, 3 * frame.width);
  }
  captureStdout([&] {
    movie.writeMovie(dir.file("a.mov").c_str());
    movie.writeMovie(dir.file("b.mov").c_str());
  });
  const BYTES first = readFile(dir.file("a.mov"));
  // 665 bytes plus 8 table bytes for each of 4 frames is a file without any sample data, so this
  // rules out two files that are equal but hold no pictures.
  EXPECT_GT(first.size(), 665u + 4 * 8);
  EXPECT_EQ(first, readFile(dir.file("b.mov")));
  EXPECT_EQ(movie.frameCount(), 4);
  EXPECT_EQ(movie.rowCount(), 4 * 24);
}

TEST(MovieLayout, WritingReplacesAnExistingLongerFile) {
  TempDir dir;
  const std::string path = dir.file("movie.mov");
  // If the old file were not cut off, its tail would remain after "moov" and the total size in
  // checkLayout() would not match.
  writeText(path, std::string(100000, 'x'));
  writeMovieOf(blockFrames(2, 48, 32), path);
  checkLayout(parse(path), 2, 48, 32);
}

}  // namespace
