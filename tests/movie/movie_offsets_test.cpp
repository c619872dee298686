// Movies past 4 GiB without writing 4 GiB: the moov writer's chunk offset
// table, 32-bit "stco" while every offset fits and 64-bit "co64" once one
// reaches the point asked for (4 GiB unless lowered), read back by our atom
// walker and compared with the offsets given; and the atom writer's two
// forms on sparse files that end past 4 GiB: the large form's 64-bit size is
// patched in, the plain form's overflow is reported instead of wrapped.
#include <gtest/gtest.h>

#include <cstdio>

#include "QUICKTIME_ATOM.h"
#include "QUICKTIME_MOOV.h"
#include "movie_test_support.h"

namespace {

const uint64_t k4GiB = 1ull << 32;

struct OFFSETS_CASE {
  const char* name;
  std::vector<uint64_t> offsets;
  uint64_t wideOffsetsFrom;
  const char* table;  // the one expected
};

void PrintTo(const OFFSETS_CASE& c, std::ostream* os) {
  *os << c.name;
}

// The moov of a track with the given offsets (sizes made up), as bytes.
BYTES moovOf(const std::vector<uint64_t>& offsets, uint64_t wideOffsetsFrom, std::string& problem) {
  TempDir dir;
  const std::string path = dir.file("moov");
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    problem = "cannot open " + path;
    return BYTES();
  }
  MOVIE_TRACK track;
  track.width = 36;
  track.height = 20;
  track.chunkOffsets = offsets;
  for (size_t k = 0; k < offsets.size(); ++k) {
    track.sampleSizes.push_back(static_cast<uint32_t>(100 + k));
  }
  track.timeToSample = timeToSampleOf(std::vector<uint32_t>(offsets.size(), 1));
  track.wideOffsetsFrom = wideOffsetsFrom;
  WRITE_STATUS status;
  writeMovieAtom(file, track, status);
  std::fclose(file);
  problem = status.reason;
  return readFile(path);
}

class MoovOffsetTable : public testing::TestWithParam<OFFSETS_CASE> {};

TEST_P(MoovOffsetTable, HoldsEveryOffsetInTheTableThatFits) {
  const OFFSETS_CASE c = GetParam();
  std::string problem;
  const BYTES moov = moovOf(c.offsets, c.wideOffsetsFrom, problem);
  ASSERT_EQ(problem, "");
  const std::vector<ATOM> atoms = walkAtoms(moov, problem);
  ASSERT_EQ(problem, "");
  int tables = 0;
  for (const ATOM& atom : atoms) {
    if (atom.type != "stco" && atom.type != "co64") {
      continue;
    }
    ++tables;
    EXPECT_EQ(atom.type, c.table);
    EXPECT_EQ(atom.depth, 5);  // moov trak mdia minf stbl
    const int width = atom.type == "co64" ? 8 : 4;
    ASSERT_EQ(atom.size, 16 + c.offsets.size() * width);
    EXPECT_EQ(readBig32(moov, atom.offset + 8), 0u);  // version and flags
    ASSERT_EQ(readBig32(moov, atom.offset + 12), c.offsets.size());
    for (size_t k = 0; k < c.offsets.size(); ++k) {
      EXPECT_EQ(readBig(moov, atom.offset + 16 + width * k, width), c.offsets[k]) << "chunk " << k;
    }
  }
  EXPECT_EQ(tables, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, MoovOffsetTable,
    testing::Values(
        OFFSETS_CASE{"Small", {16, 1000, 5000}, k4GiB, "stco"},
        OFFSETS_CASE{"LastJustBelow4GiB", {16, 0xFFFFFFF0ull, 0xFFFFFFFFull}, k4GiB, "stco"},
        OFFSETS_CASE{"LastAt4GiB", {16, 0xFFFFFFFFull, k4GiB}, k4GiB, "co64"},
        // High bits in every byte: a 32-bit cut or a swapped half shows.
        OFFSETS_CASE{"FarPast4GiB", {16, 5000000000ull, 0x123456789ABCull}, k4GiB, "co64"},
        OFFSETS_CASE{"LoweredToTheLast", {16, 100}, 100, "co64"},
        OFFSETS_CASE{"LoweredPastTheLast", {16, 100}, 101, "stco"},
        OFFSETS_CASE{"NoSamples", {}, k4GiB, "stco"}),
    [](const testing::TestParamInfo<OFFSETS_CASE>& info) { return std::string(info.param.name); });

// A file whose atom ends `past` bytes after its head, the bytes between
// left as a hole: nothing is written but a few bytes at each end.
struct SPARSE_ATOM {
  WRITE_STATUS status;
  BYTES head;  // the first 16 bytes of the file
  uint64_t fileSize = 0;
};

SPARSE_ATOM sparseAtom(ATOM_SIZE form, uint64_t past) {
  SPARSE_ATOM result;
  TempDir dir;
  const std::string path = dir.file("sparse");
  FILE* file = std::fopen(path.c_str(), "w+b");
  if (file == nullptr) {
    result.status.note("cannot open the sparse file");
    return result;
  }
  {
    QUICKTIME_ATOM atom(file, "mdat", result.status, form);
    std::fputs("abc", file);
    if (fseeko(file, static_cast<off_t>(past), SEEK_CUR) != 0) {
      result.status.note("cannot seek past the hole");
    }
    std::fputs("xyz", file);
  }
  std::fflush(file);
  result.fileSize = static_cast<uint64_t>(ftello(file));
  std::fclose(file);
  FILE* in = std::fopen(path.c_str(), "rb");
  result.head.resize(16);
  if (in == nullptr || std::fread(result.head.data(), 1, 16, in) != 16) {
    result.status.note("cannot read the head back");
  }
  if (in != nullptr) {
    std::fclose(in);
  }
  return result;
}

TEST(QuicktimeAtom, LargeFormCarriesA64BitSize) {
  const uint64_t hole = 5ull << 30;
  const SPARSE_ATOM atom = sparseAtom(ATOM_SIZE::kLarge, hole);
  ASSERT_EQ(atom.status.reason, "");
  EXPECT_EQ(atom.fileSize, 16 + 3 + hole + 3);
  EXPECT_EQ(readBig32(atom.head, 0), 1u);  // the large form's mark
  EXPECT_EQ(std::string(atom.head.begin() + 4, atom.head.begin() + 8), "mdat");
  EXPECT_EQ(readBig(atom.head, 8, 8), atom.fileSize);
}

TEST(QuicktimeAtom, LargeFormOfASmallAtom) {
  const SPARSE_ATOM atom = sparseAtom(ATOM_SIZE::kLarge, 10);
  ASSERT_EQ(atom.status.reason, "");
  EXPECT_EQ(atom.fileSize, 16u + 3 + 10 + 3);
  EXPECT_EQ(readBig32(atom.head, 0), 1u);
  EXPECT_EQ(readBig(atom.head, 8, 8), atom.fileSize);
}

TEST(QuicktimeAtom, PlainFormPast4GiBIsReportedNotWrapped) {
  const SPARSE_ATOM atom = sparseAtom(ATOM_SIZE::kPlain, k4GiB);
  EXPECT_EQ(atom.status.reason, "the mdat atom passes 4 GiB, more than its size field holds");
  EXPECT_EQ(readBig32(atom.head, 0), 0u);  // the placeholder left: no wrapped size
}

TEST(QuicktimeAtom, PlainFormUpTo4GiB) {
  // 8 + 3 + hole + 3 = 2^32 - 1, the largest plain size.
  const SPARSE_ATOM atom = sparseAtom(ATOM_SIZE::kPlain, k4GiB - 1 - 14);
  ASSERT_EQ(atom.status.reason, "");
  EXPECT_EQ(atom.fileSize, k4GiB - 1);
  EXPECT_EQ(readBig32(atom.head, 0), 0xFFFFFFFFu);
  EXPECT_EQ(std::string(atom.head.begin() + 4, atom.head.begin() + 8), "mdat");
}

}  // namespace
