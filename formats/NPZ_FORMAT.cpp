/*
 * Reads an array out of a zip archive by handing one .npy member, opened as a stream, to the .npy
 * reader. Both read and describe go through openChosen, which loads the archive's directory, picks
 * the member and fills an OPEN_MEMBER whose request copy points at that stream. The .npy reader
 * then works on that request as on a plain file. When something fails, the stream's own failure is
 * reported ahead of the .npy reader's words. The format object holds no state; what a call needs
 * lives in its local OPEN_MEMBER.
 */
#include "NPZ_FORMAT.h"

#include <cstring>
#include <memory>
#include <vector>

#include "NPY_FORMAT.h"
#include "PART_LISTING.h"
#include "ZIP_ARCHIVE.h"
#include "ZIP_MEMBER_STREAM.h"

namespace {

const unsigned char kZipLocalHeader[4] = {'P', 'K', 3, 4};
const std::string kNpySuffix = ".npy";

// The strict > refuses a member called just ".npy", so an array's name is never empty, and keeps
// the subtraction from wrapping on shorter names.
bool endsWithNpy(const std::string& name) {
  return name.size() > kNpySuffix.size() &&
         name.compare(name.size() - kNpySuffix.size(), kNpySuffix.size(), kNpySuffix) == 0;
}

// What np.load calls the member: its name without ".npy".
std::string arrayName(const ZIP_MEMBER& member) {
  // The name must already be known to end in .npy: four characters are cut off unchecked.
  return member.name.substr(0, member.name.size() - kNpySuffix.size());
}

// A member open as a stream, with the request the .npy reader reads it by.
struct OPEN_MEMBER {
  // A copy, because the NPZ_ARCHIVE it came from is local to openChosen, while said and formatName
  // use the member after that returns.
  ZIP_MEMBER member;
  std::unique_ptr<ZIP_MEMBER_STREAM> stream;
  // Its file belongs to the stream above, so the request is good only as long as this struct
  // lives.
  FIELD_FILE_REQUEST request;

  bool open(const FIELD_FILE_REQUEST& archive, long long directoryStart, const ZIP_MEMBER& which,
            std::string& reason) {
    member = which;
    stream.reset(new ZIP_MEMBER_STREAM);
    if (!stream->open(archive.file, directoryStart, member, reason))
      return false;
    // The caller's other settings carry over; the part name has done its work in choosing the
    // member, and file and length now mean the member, not the archive.
    request = archive;
    request.part.clear();
    request.file = stream->stream();
    request.length = static_cast<long long>(member.size);
    unsigned char head[kFieldFileHeadBytes] = {0};
    // Six bytes are enough to tell a .npy by its magic; the rewind lets the reader start at byte 0
    // again. A short or failed read shows up in got, and the stream's failure, if it has one,
    // explains it better than "not a .npy array".
    const size_t got = std::fread(head, 1, 6, request.file);
    std::rewind(request.file);
    if (!npyFormat().identifies(head, got)) {
      reason = stream->failure().empty() ? "its member '" + member.name + "' is not a .npy array"
                                         : "its member '" + member.name + "': " + stream->failure();
      return false;
    }
    return true;
  }

  // The .npy reader's reason, or the stream's when the member's data broke.
  std::string said(const std::string& npyReason) const {
    // Broken member data can make the .npy reader complain of a symptom, so the stream's failure
    // is given when there is one. Call it only after open, which creates the stream.
    return stream->failure().empty() ? "its array " + arrayName(member) + ": " + npyReason
                                     : "its member '" + member.name + "': " + stream->failure();
  }
};

// The archive's directory, where it starts, and its .npy members.
struct NPZ_ARCHIVE {
  std::vector<ZIP_MEMBER> members;
  std::vector<ZIP_MEMBER> arrays;
  long long directoryStart = 0;  // the members' data lie before it

  bool read(const FIELD_FILE_REQUEST& request, std::string& reason) {
    // A zip's directory is found from the end of the file, so a negative (unknown) length is
    // refused before any reading.
    if (request.length < 0) {
      reason = "its length cannot be known, which a zip archive's directory needs";
      return false;
    }
    ZIP_DIRECTORY directory;
    if (!readZipDirectory(request.file, request.length, directory, reason))
      return false;
    members = std::move(directory.members);
    directoryStart = directory.start;
    for (const ZIP_MEMBER& member : members) {
      if (endsWithNpy(member.name))
        arrays.push_back(member);
    }
    return true;
  }
};

class NPZ_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "a NumPy .npz archive"; }
  bool identifies(const unsigned char* head, size_t length) const override {
    if (length < 30 || std::memcmp(head, kZipLocalHeader, sizeof(kZipLocalHeader)) != 0)
      return false;
    // The name's length is a little-endian 16-bit field at byte 26, and the name starts at byte
    // 30. For "arr_0.npy" the bytes 9, 0 give 9, so the head must hold at least 39 bytes; a name
    // running past the head is not recognised.
    const size_t nameLength = head[26] | head[27] << 8;
    return 30 + nameLength <= length &&
           endsWithNpy(std::string(reinterpret_cast<const char*>(head + 30), nameLength));
  }
  bool read(const FIELD_FILE_REQUEST& request, LOADED_FIELD& out,
            std::string& reason) const override {
    OPEN_MEMBER open;
    if (!openChosen(request, open, reason))
      return false;
    LOADED_FIELD loaded;
    std::string said;
    if (!npyFormat().read(open.request, loaded, said)) {
      reason = open.said(said);
      return false;
    }
    // The stream gets its last say before anything reaches out, so a failure here or earlier
    // leaves the caller's field as it was.
    if (!open.stream->finish(reason))
      return false;
    loaded.info.format = formatName(open.member);
    out = std::move(loaded);
    return true;
  }
  bool describe(const FIELD_FILE_REQUEST& request, FIELD_FILE_LAYOUT& layout,
                std::string& reason) const override {
    OPEN_MEMBER open;
    if (!openChosen(request, open, reason))
      return false;
    std::string said;
    if (!npyFormat().describe(open.request, layout, said)) {
      reason = open.said(said);
      return false;
    }
    layout.info.format = formatName(open.member);
    return true;
  }

 private:
  static std::string formatName(const ZIP_MEMBER& member) {
    return "NumPy .npz, array " + arrayName(member) + " (" + zipMethodName(member.method) + ")";
  }

  // The member FILE:NAME names, or the one array to read.
  static bool openChosen(const FIELD_FILE_REQUEST& request, OPEN_MEMBER& open,
                         std::string& reason) {
    NPZ_ARCHIVE archive;
    if (!archive.read(request, reason))
      return false;
    if (!request.part.empty()) {
      for (const ZIP_MEMBER& member : archive.members) {
        // Both FILE:a and FILE:a.npy find the member a.npy. The first match in directory order
        // wins, and a member of that exact name without the suffix is refused by name rather than
        // reported as absent.
        if (member.name == request.part + kNpySuffix ||
            (member.name == request.part && endsWithNpy(member.name)))
          return open.open(request, archive.directoryStart, member, reason);
        if (member.name == request.part) {
          reason = "its member '" + member.name + "' is not a .npy array";
          return false;
        }
      }
      reason = "it holds no array " + request.part + "; " + holdings(request, archive);
      return false;
    }
    size_t chosen = 0;
    // A lone array is opened directly, so its own error is reported if it cannot be read. With
    // several, the headers are read first, since the choice depends on their shapes.
    if (archive.arrays.size() != 1) {
      if (!chooseUnnamedPart(entries(request, archive), request.fileName, chosen, reason)) {
        if (archive.arrays.empty())
          reason = "it holds no .npy array (" + std::to_string(archive.members.size()) +
                   " other members)";
        return false;
      }
    }
    return open.open(request, archive.directoryStart, archive.arrays[chosen], reason);
  }

  // Each array with the shape and type its header gives.
  static std::vector<PART_ENTRY> entries(const FIELD_FILE_REQUEST& request,
                                         const NPZ_ARCHIVE& archive) {
    std::vector<PART_ENTRY> parts;
    for (const ZIP_MEMBER& member : archive.arrays) {
      PART_ENTRY part;
      part.name = arrayName(member);
      OPEN_MEMBER open;
      std::string why;
      // The header is read only if the member opened. The reason is dropped and the entry kept as
      // "unreadable", so one bad array does not stop the others from being listed.
      if (!open.open(request, archive.directoryStart, member, why) ||
          !npyHeaderOf(open.request, part.shape, part.type, why))
        part.trouble = "unreadable";
      parts.push_back(part);
    }
    return parts;
  }

  static std::string holdings(const FIELD_FILE_REQUEST& request, const NPZ_ARCHIVE& archive) {
    return archive.arrays.empty() ? "it holds no .npy array"
                                  : "it holds " + partListing(entries(request, archive));
  }
};

}  // namespace

const FIELD_FORMAT& npzFormat() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const NPZ_FORMAT format;
  return format;
}
