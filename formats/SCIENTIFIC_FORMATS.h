// The scientific file formats, read through the field library's one entry
// point (readFieldFile, FIELD_FILE.h) once addScientificFormats has been
// called: NumPy .npy and .npz (FILE.npz:NAME names an array), TIFF
// (libtiff), FITS (cfitsio), HDF5 (libhdf5; FILE:/path/to/dataset names a
// dataset), netCDF classic, 64-bit offset, CDF-5 and netCDF-4 (libnetcdf;
// FILE:VARIABLE names a variable, decoded as the CF conventions say) and
// Zarr v2 and v3 folders (FOLDER:PATH names an array of a group). They form
// a library of their own so that a program that only needs FIELD_2D does not
// pull in libtiff, cfitsio, HDF5, netCDF and the codecs.
//
// Also the writers of a field's values as 32-bit floats in .npy, .tif and
// .fits, each in its format's orientation: in .npy and TIFF the first row of
// the file is the top of the picture (the field's last row), in FITS the
// bottom (the field's row 0). And the writers of a stack of frames of one
// size as one file: a .npy of shape (T, H, W), a TIFF of T pages, a FITS
// cube (NAXIS3 = T), each frame as the single field's writer writes it.
#ifndef SCIENTIFIC_FORMATS_H
#define SCIENTIFIC_FORMATS_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CELL_GEOMETRY.h"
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
// The same with the cells' geometry where the format has a place for it
// (FITS: its WCS, CDELT and CUNIT; TIFF: its resolution tags and
// ImageDescription), which the reader reads back; a .npy has none
// (geometrySidecarName, for the caller to write one).
bool writeDataFile(FILE* file, DATA_FILE_KIND kind, const FIELD_2D& field,
                   const CELL_GEOMETRY& geometry, std::string& reason);

// Writes a stack of `frames` frames (at least one) as one file of `kind`,
// asking `frameOf` for frame t into `out` in order from 0, each once, and
// writing it before the next is asked for: a long stack is never held
// whole. Every frame must have frame 0's size, which must not be empty.
// False with the reason (frameOf's own when it gives false) when a frame
// cannot be had or the write fails: the file is then incomplete, and the
// caller removes it.
bool writeDataFrames(FILE* file, DATA_FILE_KIND kind, int frames,
                     const std::function<bool(int t, FIELD_2D& out, std::string& reason)>& frameOf,
                     std::string& reason);

// The same for frames held in memory (none of them null).
bool writeDataFrames(FILE* file, DATA_FILE_KIND kind, const std::vector<const FIELD_2D*>& frames,
                     std::string& reason);

#endif
