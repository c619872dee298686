// Output files that never leave a half-written file behind. OUTPUT_BATCH
// writes each file of one run beside its target under a temporary name and
// renames them all only when every one is complete, so a failed run
// replaces no earlier file; what was not committed is removed. keepNewFile
// gives a written file a name that no earlier file has, never replacing
// one (the window's saves). writeToBytes runs a file's writer into memory
// instead, for the same bytes without a file (the web page's saves).
#ifndef OUTPUT_FILES_H
#define OUTPUT_FILES_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Writes the whole file into `file`; false with a reason when it cannot.
using FILE_WRITER = std::function<bool(FILE* file, std::string& reason)>;

// Writes `writer`'s content into a new file `path` (which must not exist),
// flushing and closing it; false with a reason (and no file) on failure.
bool writeWholeFile(const std::string& path, const FILE_WRITER& writer, std::string& reason);

// Writes `writer`'s content into `bytes` (replacing what they held) through
// a stream over memory: the very bytes writeWholeFile would put in a file.
// False with a reason (and `bytes` empty) on failure.
bool writeToBytes(const FILE_WRITER& writer, std::vector<uint8_t>& bytes, std::string& reason);

class OUTPUT_BATCH {
 public:
  OUTPUT_BATCH() = default;
  ~OUTPUT_BATCH();  // removes every temporary not yet committed
  OUTPUT_BATCH(const OUTPUT_BATCH&) = delete;
  OUTPUT_BATCH& operator=(const OUTPUT_BATCH&) = delete;

  // Writes the content for `target` beside it; false with a message naming
  // the target when it cannot be written.
  bool add(const std::string& target, const FILE_WRITER& writer, std::string& error);
  // The same for a file that holds `text`.
  bool addText(const std::string& target, const std::string& text, std::string& error);
  // Renames every written file onto its target.
  bool commit(std::string& error);

 private:
  struct STAGED {
    std::string target;
    std::string temporary;
  };
  std::vector<STAGED> _staged;
};

// Writes the content to `prefix` + n + `suffix` for the first n from 1 whose
// name is free, and puts that name in `name`. False with a message on failure.
bool keepNewFile(const std::string& prefix, const std::string& suffix, const FILE_WRITER& writer,
                 std::string& name, std::string& error);

#endif
