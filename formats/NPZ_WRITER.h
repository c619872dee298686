// The .npz writer: one .npy member, stored (not compressed) in a zip archive
// as np.savez writes it, so that np.load(file)[name] gives the array back.
// The member is written as it comes (its CRC counted on the way), then its
// sizes are filled in: the file must be seekable. Members of 4 GiB or more
// would need zip64, which is not written: they are refused.
#ifndef NPZ_WRITER_H
#define NPZ_WRITER_H

#include <cstdio>
#include <functional>
#include <string>

// Writes the archive holding `member` ("arr_0.npy"), whose bytes
// `writeMember` writes into the stream it is given (writeNpy,
// writeNpyFrames). False with the reason when a write fails.
bool writeNpz(FILE* file, const std::string& member,
              const std::function<bool(FILE* stream, std::string& reason)>& writeMember,
              std::string& reason);

#endif
