// The shared "moov" writer: the atom tree of one JPEG video track, each scope
// one atom.
#include "QUICKTIME_MOOV.h"

#include <cassert>
#include <cstring>

namespace {

// The count written is not checked here: a failed write sets the stream's error flag, which the
// enclosing QUICKTIME_ATOM tests when its scope ends and notes in the status.
void writeBytes(FILE* file, const void* bytes, size_t count) {
  std::fwrite(bytes, 1, count, file);
}

// Writes in parts of at most 32 bytes, so any count works: 40 becomes 32 and 8, and 0 writes
// nothing.
void writeZeros(FILE* file, size_t count) {
  static const unsigned char zeros[32] = {0};
  while (count > 0) {
    const size_t part = count < sizeof(zeros) ? count : sizeof(zeros);
    writeBytes(file, zeros, part);
    count -= part;
  }
}

void writeByte(FILE* file, unsigned char value) {
  std::fputc(value, file);
}

// The terminating zero is not written; where a length is needed, the caller writes it first.
void writeText(FILE* file, const char* text) {
  writeBytes(file, text, std::strlen(text));
}

// Shifting the value makes the bytes big-endian on any host: 0x00480000 is written as 00 48 00 00.
void write32(FILE* file, uint32_t value) {
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
      static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  writeBytes(file, bytes, 4);
}

void write64(FILE* file, uint64_t value) {
  // The high half goes first, which keeps all eight bytes big-endian.
  write32(file, static_cast<uint32_t>(value >> 32));
  write32(file, static_cast<uint32_t>(value));
}

void write16(FILE* file, uint16_t value) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value)};
  writeBytes(file, bytes, 2);
}

void writeIdentityMatrix(FILE* file) {
  // The ones differ in form: 0x00010000 is 1.0 in 16.16 fixed point, while 0x40000000 in the last
  // column is 1.0 in 2.30.
  const uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
  for (uint32_t value : matrix) {
    write32(file, value);
  }
}

}  // namespace

// Run-length codes the durations in playing order. Only neighbours merge: {1, 1, 2, 1} gives two
// of 1, one of 2, one of 1. No durations give no entries.
std::vector<TIME_TO_SAMPLE> timeToSampleOf(const std::vector<uint32_t>& durations) {
  std::vector<TIME_TO_SAMPLE> entries;
  for (uint32_t duration : durations) {
    if (!entries.empty() && entries.back().duration == duration) {
      ++entries.back().count;
    } else {
      entries.push_back(TIME_TO_SAMPLE{1, duration});
    }
  }
  return entries;
}

// Writes the whole tree in one pass at the stream's position. Each block is one atom, whose
// destructor patches its size, so inner sizes are completed before outer ones and moving a closing
// brace changes the file's structure. Every sample is a chunk of its own, hence the equal lengths
// asserted below.
void writeMovieAtom(FILE* file, const MOVIE_TRACK& track, WRITE_STATUS& status) {
  assert(track.chunkOffsets.size() == track.sampleSizes.size());
  assert(track.wideOffsetsFrom <= MOVIE_TRACK::kWideOffsetsNeeded);
  bool wideOffsets = false;
  for (uint64_t offset : track.chunkOffsets) {
    // A single offset at or past the limit switches the whole table to 64 bits, since one table
    // cannot mix the two widths.
    wideOffsets = wideOffsets || offset >= track.wideOffsetsFrom;
  }
  const uint32_t frames = static_cast<uint32_t>(track.sampleSizes.size());
  uint32_t duration = 0;
  for (const TIME_TO_SAMPLE& entry : track.timeToSample) {
    // The total in time-scale units: two frames of 1 and one of 3 give 5. The same sum goes into
    // the movie, track and media headers, which can share it because movie and media use the same
    // time scale.
    duration += entry.count * entry.duration;
  }

  {
    QUICKTIME_ATOM moov(file, "moov", status);
    {
      QUICKTIME_ATOM mvhd(file, "mvhd", status);
      writeByte(file, 0);   // version
      writeZeros(file, 3);  // flags
      write32(file, 0);     // creation time
      write32(file, 0);     // modification time
      write32(file, track.timeScale);
      write32(file, duration);
      write32(file, 0x00010000);  // preferred rate 1.0
      write16(file, 0x0100);      // preferred volume 1.0
      writeZeros(file, 10);
      writeIdentityMatrix(file);
      write32(file, 0);         // preview time
      write32(file, 0);         // preview duration
      write32(file, 0);         // poster time
      write32(file, 0);         // selection time
      write32(file, duration);  // selection duration
      write32(file, 0);         // current time
      // One more than the ID of the only track, written in tkhd below.
      write32(file, 2);         // next track ID
    }
    {
      QUICKTIME_ATOM trak(file, "trak", status);
      {
        QUICKTIME_ATOM tkhd(file, "tkhd", status);
        write32(file, 0x0000000F);  // enabled, in movie, in preview, in poster
        write32(file, 0);           // creation time
        write32(file, 0);           // modification time
        write32(file, 1);           // track ID
        write32(file, 0);
        // A track's duration is counted in the movie's time scale, not the media's; here both are
        // track.timeScale.
        write32(file, duration);
        writeZeros(file, 8);
        write16(file, 0);       // layer
        write16(file, 0);       // alternate group
        write16(file, 0x0100);  // volume
        write16(file, 0);
        writeIdentityMatrix(file);
        // The pixel count goes in the upper half: 640 becomes 0x02800000. The width and height
        // must stay below 65536, or their high bits are lost here and in the 16-bit fields of the
        // sample description.
        write32(file, static_cast<uint32_t>(track.width) << 16);   // width, 16.16
        write32(file, static_cast<uint32_t>(track.height) << 16);  // height, 16.16
      }
      {
        QUICKTIME_ATOM edts(file, "edts", status);
        {
          QUICKTIME_ATOM elst(file, "elst", status);
          write32(file, 0);  // version and flags
          // With no entries, no edit shifts or trims the samples.
          write32(file, 0);  // no entries
        }
      }
      {
        QUICKTIME_ATOM mdia(file, "mdia", status);
        {
          QUICKTIME_ATOM mdhd(file, "mdhd", status);
          write32(file, 0);  // version and flags
          write32(file, 0);  // creation time
          write32(file, 0);  // modification time
          // Must stay the unit of the durations in stts, and equal to the scale in mvhd for the
          // shared duration to hold.
          write32(file, track.timeScale);
          write32(file, duration);
          write16(file, 0);       // language
          write16(file, 0xFFFF);  // quality
        }
        {
          QUICKTIME_ATOM hdlr(file, "hdlr", status);
          write32(file, 0);  // version and flags
          // Two four-character codes in one string: the component type mhlr, then the subtype
          // vide, which marks the media as video.
          writeText(file, "mhlrvide");
          write32(file, 0);  // manufacturer
          write32(file, 0);  // flags
          write32(file, 0);  // flags mask
          writeByte(file, 0);
          writeText(file, "Linux Video Media Handler");
        }
        {
          QUICKTIME_ATOM minf(file, "minf", status);
          {
            QUICKTIME_ATOM vmhd(file, "vmhd", status);
            write32(file, 0x00000001);  // version 0, flags 1
            write16(file, 0x0040);      // graphics mode: dither copy
            write16(file, 0x8000);      // opcolor
            write16(file, 0x8000);
            write16(file, 0x8000);
          }
          {
            QUICKTIME_ATOM hdlr(file, "hdlr", status);
            write32(file, 0);  // version and flags
            // Again type and subtype: a data handler, dhlr, for references of the kind alis,
            // matching the entry in dref below.
            writeText(file, "dhlralis");
            write32(file, 0);  // manufacturer
            write32(file, 0);  // flags
            write32(file, 0);  // flags mask
            writeByte(file, 0);
            writeText(file, "Linux Alias Data Handler");
          }
          {
            QUICKTIME_ATOM dinf(file, "dinf", status);
            {
              QUICKTIME_ATOM dref(file, "dref", status);
              write32(file, 0);  // version and flags
              write32(file, 1);  // entries
              {
                QUICKTIME_ATOM alis(file, "alis", status);
                // With this flag no alias record follows, so the atom is just 12 bytes: 8 of head
                // and these 4.
                write32(file, 0x00000001);  // the data is in this file
              }
            }
          }
          {
            // The tables in here describe the same frames in the same order: stts gives how long
            // each lasts, stsc how they are grouped in chunks, stsz their sizes and stco or co64
            // where they lie. A reader combines them by index, so an entry missing from one would
            // shift every later frame.
            QUICKTIME_ATOM stbl(file, "stbl", status);
            {
              QUICKTIME_ATOM stsd(file, "stsd", status);
              write32(file, 0);  // version and flags
              write32(file, 1);  // entries
              {
                // The atom's type names the codec. The fields are fixed in order and width and
                // come to 86 bytes with the head, so adding or dropping one would misplace all
                // that follow.
                QUICKTIME_ATOM jpeg(file, "jpeg", status);
                writeZeros(file, 6);
                // Counts from 1 and points at the single entry of dref.
                write16(file, 1);  // data reference index
                write16(file, 0);  // version
                write16(file, 0);  // revision level
                writeText(file, "lnux");
                write32(file, 100);         // temporal quality
                write32(file, 0x00000102);  // spatial quality
                write16(file, static_cast<uint16_t>(track.width));
                write16(file, static_cast<uint16_t>(track.height));
                write32(file, 0x00480000);  // 72 dpi
                write32(file, 0x00480000);
                write32(file, 0);  // data size
                write16(file, 1);  // frames per sample
                static const char kCompressor[] = "Quicktime for Linux";
                // The name fills a fixed 32-byte field that starts with its length. sizeof
                // includes the terminating zero, so here it is 20: one length byte of 19, 19
                // characters and 12 zeros make 32.
                writeByte(file, sizeof(kCompressor) - 1);
                writeText(file, kCompressor);
                writeZeros(file, 32 - sizeof(kCompressor));
                write16(file, 24);      // depth
                write16(file, 0xFFFF);  // no color table
              }
            }
            {
              QUICKTIME_ATOM stts(file, "stts", status);
              write32(file, 0);  // version and flags
              // The number of runs, not of frames: 300 frames of equal duration need one entry.
              write32(file, static_cast<uint32_t>(track.timeToSample.size()));
              for (const TIME_TO_SAMPLE& entry : track.timeToSample) {
                write32(file, entry.count);
                write32(file, entry.duration);
              }
            }
            {
              QUICKTIME_ATOM stsc(file, "stsc", status);
              write32(file, 0);  // version and flags
              // One entry covers the whole movie, because it applies from its first chunk until
              // another entry takes over. It is true only while each chunk holds exactly one
              // sample.
              write32(file, 1);  // entries
              write32(file, 1);  // first chunk
              write32(file, 1);  // samples per chunk
              write32(file, 1);  // sample description ID
            }
            {
              QUICKTIME_ATOM stsz(file, "stsz", status);
              write32(file, 0);  // version and flags
              // A nonzero value here would be a size common to all samples, and readers would then
              // expect no table.
              write32(file, 0);  // sizes differ: the table follows
              write32(file, frames);
              for (uint32_t size : track.sampleSizes) {
                write32(file, size);
              }
            }
            // Readers tell the width of the entries from the atom's type, so just one of the two
            // atoms is written. The offsets are stored as given, so they must already be positions
            // in the finished file.
            if (wideOffsets) {
              QUICKTIME_ATOM co64(file, "co64", status);
              write32(file, 0);  // version and flags
              write32(file, frames);
              for (uint64_t offset : track.chunkOffsets) {
                write64(file, offset);
              }
            } else {
              QUICKTIME_ATOM stco(file, "stco", status);
              write32(file, 0);  // version and flags
              write32(file, frames);
              for (uint64_t offset : track.chunkOffsets) {
                // Reached only when every offset is below track.wideOffsetsFrom; the narrowing
                // relies on that limit, bounded by the assertion at the top.
                write32(file, static_cast<uint32_t>(offset));
              }
            }
          }
        }
      }
    }
  }
}
