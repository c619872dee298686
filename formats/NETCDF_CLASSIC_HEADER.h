// The header of a netCDF classic file (CDF-1, CDF-2 of 64-bit offsets,
// CDF-5 of 64-bit data), walked for what libnetcdf does not say: where each
// variable's values begin, and whether they all lie in the file. libnetcdf
// reads the bytes a file cut short lacks as zeros, and a header cut short
// as one without its variables; the netCDF reader refuses both with this.
// Every count and size the header gives is checked against the file's
// length before it is used: a hostile header allocates nothing.
#ifndef NETCDF_CLASSIC_HEADER_H
#define NETCDF_CLASSIC_HEADER_H

#include <cstdio>
#include <string>
#include <vector>

struct CLASSIC_VARIABLE {
  std::string name;
  int type = 0;                           // nc_type, 1 (byte) to 11 (uint64)
  std::vector<unsigned long long> shape;  // a record variable's first length is 0
  bool record = false;
  unsigned long long begin = 0;  // the offset of its values (of its first record's)
};

struct CLASSIC_HEADER {
  int version = 0;                 // 1, 2 or 5
  unsigned long long records = 0;  // as the header counts them (0 when streaming)
  std::vector<CLASSIC_VARIABLE> variables;
};

// Reads the header at the start of `file` (of `length` bytes); false with
// the reason, in words for a person, when it is not whole and sound.
bool readClassicHeader(FILE* file, long long length, CLASSIC_HEADER& header, std::string& reason);

// True when the values of the variable `name`, with `records` records (the
// record dimension's length, as libnetcdf counts it), lie within the file's
// `length` bytes; false with the reason otherwise, or when the header has
// no such variable.
bool classicValuesInFile(const CLASSIC_HEADER& header, const std::string& name,
                         unsigned long long records, long long length, std::string& reason);

// The same for every variable, with the header's own record count: false
// with the reason of the first whose values pass the file's end.
bool classicValuesAllInFile(const CLASSIC_HEADER& header, long long length, std::string& reason);

#endif
