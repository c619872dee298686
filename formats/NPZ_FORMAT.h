// The NumPy .npz reader of readFieldFile: a zip archive of .npy members, as
// np.savez (stored) and np.savez_compressed (deflated) write it, known by
// its first member's local header ("PK\3\4" and a name ending in .npy).
// FILE.npz:NAME reads the array NAME (the member NAME.npy, as np.load names
// it); without a name, the archive's one array, or its one 2-D or 3-D array
// among others (several: the message lists them with their shapes). The
// member's bytes go through the .npy reader as a stream, inflated as they
// are read, so a stack's frame is read alone and a member is never held
// whole; what the .npy reader refuses is refused with its words, the
// member named.
#ifndef NPZ_FORMAT_H
#define NPZ_FORMAT_H

#include "FIELD_FORMAT.h"

const FIELD_FORMAT& npzFormat();

#endif
