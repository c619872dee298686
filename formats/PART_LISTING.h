// Choosing the part of a file of several arrays (a member of a .npz, an
// array of a Zarr group) when the name given does not say which, and the
// words that list what the file holds: "a (5, 3) float32, b (7,) int16".
#ifndef PART_LISTING_H
#define PART_LISTING_H

#include <string>
#include <vector>

struct PART_ENTRY {
  std::string name;
  std::vector<long long> shape;
  std::string type;     // "float32"
  std::string trouble;  // why its header could not be read, else ""
};

// "a (5, 3) float32, b (7,) int16", cut after a few dozen.
std::string partListing(const std::vector<PART_ENTRY>& parts);

// The part to read when none is named: the one 2-D or 3-D array, or the
// only part there is (whose reader then says what it is). False with the
// reason otherwise, which lists the parts and says how to name one
// (`fileName`:NAME).
bool chooseUnnamedPart(const std::vector<PART_ENTRY>& parts, const std::string& fileName,
                       size_t& chosen, std::string& reason);

#endif
