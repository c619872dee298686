// TempDir: a fresh folder of its own under the system's temporary folder for
// one test or benchmark, removed with everything in it when the object goes.
#ifndef TEST_SUPPORT_TEMP_DIR_H
#define TEST_SUPPORT_TEMP_DIR_H

#include <string>
#include <vector>

class TempDir {
 public:
  // Throws std::runtime_error when the folder cannot be made.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return _path; }
  // The path of `name` inside the folder; the file need not exist.
  std::string file(const std::string& name) const { return _path + "/" + name; }
  // Names of the entries in the folder, sorted, without "." and "..".
  std::vector<std::string> entries() const;

 private:
  std::string _path;
};

#endif
