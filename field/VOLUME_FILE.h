// Volumes (FIELD_3D) read from field files, built on the frame reader
// (FIELD_FILE.h): a 3-D dataset, whether a .npy (D, H, W), an HDF5 or
// netCDF-4 dataset, a FITS cube (NAXIS = 3), the pages of a TIFF or a Zarr
// array, is a stack of D planes, plane z being the file's frame z. So every
// format that reads frames reads volumes, and a slab [z0, z1) reads those
// frames alone: each rank of a parallel run reads only its own planes.
//
// A 4-D NumPy array (T, D, H, W), a .npy or a .npz member, is a stack of T
// volumes; VOLUME_READ_OPTIONS::volume picks one. The other formats' readers
// address the frames of 3-D datasets only and refuse a 4-D one, saying so.
//
// The cells lie as in the file's own array (FILE_ARRAY_ORDER.h): cell
// (x, y, z) is a[z, y, x] of the array that np.load, h5py, astropy, tifffile
// or zarr give for the file, so that a volume read from a .npy equals
// np.load's array cell for cell, as the Python module's (D, H, W) arrays lie
// in a FIELD_3D. A file of one 2-D field is a volume of depth 1.
//
// Every read checks the memory first, for the whole volume or slab; a file
// that cannot be read gives false and readFieldFile's message naming it,
// and the volume is left as it was.
#ifndef VOLUME_FILE_H
#define VOLUME_FILE_H

#include <string>
#include <vector>

#include "FIELD_3D.h"
#include "FIELD_FILE.h"

struct VOLUME_FILE_LAYOUT {
  int width = 0;
  int height = 0;
  int depth = 0;         // planes of a volume
  int volumes = 1;       // T of a stack of volumes (T, D, H, W), else 1
  FIELD_FILE_INFO info;  // the file's own (info.frames: every plane, T * D)
};

struct VOLUME_READ_OPTIONS {
  // The volume of a stack of volumes, from 0; a 3-D dataset holds volume 0.
  int volume = 0;
  // What the caller will hold per cell of the volume or slab read: the
  // memory check refuses what would not fit the memory free.
  long long bytesPerCell = 4;
};

// What `fileName` holds, from its header where its format allows.
bool describeVolumeFile(const std::string& fileName, VOLUME_FILE_LAYOUT& layout,
                        std::string& error);

// The whole volume.
bool readVolumeFile(const std::string& fileName, FIELD_3D& out, std::string& error,
                    const VOLUME_READ_OPTIONS& options = VOLUME_READ_OPTIONS());

// Planes [z0, z1) of the volume, 0 <= z0 <= z1 <= depth, into `slab`
// (W x H x (z1 - z0); an empty FIELD_3D when z0 == z1): plane z of the slab is
// plane z0 + z of the volume.
bool readVolumeSlab(const std::string& fileName, int z0, int z1, FIELD_3D& slab, std::string& error,
                    const VOLUME_READ_OPTIONS& options = VOLUME_READ_OPTIONS());

// The same with the layout describeVolumeFile gave for the file, which is
// then not described again.
bool readVolumeSlab(const std::string& fileName, const VOLUME_FILE_LAYOUT& layout, int z0, int z1,
                    FIELD_3D& slab, std::string& error,
                    const VOLUME_READ_OPTIONS& options = VOLUME_READ_OPTIONS());

// The files of a vector field's components named in one argument:
// FILE:A,B,C, where FILE exists and the whole name does not, names the parts
// A, B and C of FILE (the datasets "/u,/v,/w" of an HDF5 file, the arrays
// "u,v,w" of a .npz) and gives FILE:A, FILE:B, FILE:C; any other name is one
// component, itself.
std::vector<std::string> componentFileNames(const std::string& name);

// Describes the component files; false with a message naming the file that
// cannot be read or whose layout (W x H x D, volumes) differs from the
// first's. `layout` is the first's.
bool describeComponentFiles(const std::vector<std::string>& fileNames, VOLUME_FILE_LAYOUT& layout,
                            std::string& error);

#endif
