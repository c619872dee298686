// Whole files as bytes: reading a file the code under test wrote, and writing
// fixture files byte for byte. Both throw std::runtime_error on failure, so a
// missing or unwritable file fails the test with its name.
#ifndef TEST_SUPPORT_FILE_BYTES_H
#define TEST_SUPPORT_FILE_BYTES_H

#include <string>
#include <vector>

std::vector<unsigned char> readBytes(const std::string& fileName);
void writeBytes(const std::string& fileName, const std::vector<unsigned char>& bytes);

#endif
