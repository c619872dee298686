// The scientific file formats, read through the field library's one entry
// point (readFieldFile, FIELD_FILE.h) once addScientificFormats has been
// called: NumPy .npy, TIFF (libtiff), FITS (cfitsio) and HDF5 or netCDF-4
// (libhdf5; FILE:/path/to/dataset names a dataset). They form a library of
// their own so that a program that only needs FIELD_2D does not pull in
// libtiff, cfitsio and HDF5.
//
// Also the writers of a field's values as 32-bit floats in .npy, .tif and
// .fits, each in its format's orientation: in .npy and TIFF the first row of
// the file is the top of the picture (the field's last row), in FITS the
// bottom (the field's row 0).
#ifndef SCIENTIFIC_FORMATS_H
#define SCIENTIFIC_FORMATS_H

#include <cstdio>
#include <string>

#include "FIELD_2D.h"

// Adds the formats to readFieldFile; calling it again does nothing more.
void addScientificFormats();

enum class DATA_FILE_KIND { NPY, TIFF, FITS };

// The kind a file name asks for by its extension (.npy; .tif, .tiff; .fits,
// .fit, .fts; any case); false for any other name.
bool dataFileKindOf(const std::string& fileName, DATA_FILE_KIND& kind);

// Writes the field's values as 32-bit floats into an open file; false with
// a reason when the write fails.
bool writeDataFile(FILE* file, DATA_FILE_KIND kind, const FIELD_2D& field, std::string& reason);

#endif
