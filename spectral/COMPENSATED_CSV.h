// COMPENSATED_CSV: a radial profile's CSV (profileCsv, RADIAL_PROFILE.h)
// with the compensated power of each bin as one more column at the end,
// compensated_power: mean_power * radius^k (compensatedPower,
// POWER_LAW_FIT.h) in %.12g, empty for bin 0 (radius 0 has no place on the
// log axes it is read on).
#ifndef COMPENSATED_CSV_H
#define COMPENSATED_CSV_H

#include <cstdio>
#include <string>
#include <vector>

#include "RADIAL_PROFILE.h"

std::string compensatedProfileCsv(const std::vector<PROFILE_BIN>& bins, double k);

// The same column added to a profile CSV of bins's lines whatever columns
// it holds already (profileCsvInUnits, PROFILE_UNITS.h, say).
std::string withCompensatedPower(const std::string& profileText,
                                 const std::vector<PROFILE_BIN>& bins, double k);

// Writes compensatedProfileCsv(bins, k) into an open file; false with a
// reason when the write fails.
bool writeCompensatedProfileCsv(FILE* file, const std::vector<PROFILE_BIN>& bins, double k,
                                std::string& reason);

#endif
