// The Python module fieldviewer: a thin layer that hands NumPy arrays to the
// field, spectral and formats libraries and their results back as arrays.
#include <pybind11/pybind11.h>

#include "BINDINGS.h"

namespace py = pybind11;

PYBIND11_MODULE(fieldviewer, module) {
  module.doc() = R"(Field Viewer's libraries on NumPy arrays.

    import fieldviewer as fv
    a = fv.read("field.fits")                 # float32 (H, W)
    p = fv.radial_profile(a, window="hann")   # dict of ndarrays
    per, smooth = fv.periodic_smooth(a)
    g = fv.filtered(a, lowpass=8, shape="butterworth", order=3)
    fv.write("g.npy", g)
    fv.show(a)                                # the explorer, not waited for

Arrays: any real dtype (bool, integers, floats) and any memory layout (C,
Fortran, strided views); the cells are taken as float32, as the libraries hold
them. Results are new arrays that own their memory: float32 for fields read or
filtered, float64 for the decomposition and the windowed field.

Orientation: row 0 of an (H, W) array is the TOP row of the picture, as NumPy,
PIL and matplotlib's imshow have it; the libraries' fields have row 0 at the
bottom. Every function flips between the two, so that a read, computed and
written array keeps its picture's orientation; spectra and masks are laid out
for this orientation as np.fft.fft2(a) lays them out.

Errors: ValueError for a wrong shape, dtype or option (with the library's
message), FileNotFoundError and OSError naming the file.

Threads: each call releases the GIL while the library computes, over every
core; calls from several threads take turns. Worker processes must be started
by 'spawn' or 'forkserver' (a child forked after a call gets a RuntimeError).
Results pickle (plain dicts and arrays).)";
  bindFiles(module);
  bindSpectral(module);
#if FIELDVIEWER_HAVE_STREAM
  bindStream(module);
#endif
  bindShow(module);
  module.attr("__version__") = "1.0.0";
}
