// What was read and how, in words: the explorer's headless "Read ..." line
// and the panel's lines about the file (FIELD_FILE_INFO), and how many cells
// were missing and what they were taken as.
#ifndef FILE_SUMMARY_H
#define FILE_SUMMARY_H

#include <string>

#include "EXPLORER_MODEL.h"
#include "FIELD_FILE.h"

// The parts of the info that apply, comma-separated: type, byte order,
// order, scaling, orientation ("float32, little-endian, C order, first row
// at the top"); empty when none does.
std::string describeHow(const FIELD_FILE_INFO& info);

// "12 missing cells taken as the mean 0.53" ("1 missing cell ..."); empty
// for none.
std::string describeMissing(long long cells, double mean);

// " Read NAME: FORMAT of W x H cells (HOW); MISSING", the parts that are
// empty left out.
std::string describeRead(const std::string& name, const EXPLORER_MODEL& model);

#endif
