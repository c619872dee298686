// The Python module fieldviewer: a thin layer that hands NumPy arrays to the
// field, spectral and formats libraries and their results back as arrays.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "BINDINGS.h"

namespace py = pybind11;

namespace {

// The public functions are Python functions over the bound ones: they pickle
// by name (a bound function's self is a capsule, which does not pickle, so
// Dask could not ship fv.radial_profile to its workers), and inspect.signature
// and help() read their parameters.
void publishFunctions(py::module_& module) {
  // Running the text with the module's own dictionary as its globals makes each def a module
  // attribute, and gives it this module's name as __module__, which is what pickle looks it up by.
  // It is also where a wrapper finds its underscored partner, looked up again at each call, so
  // renaming a bound function breaks its wrapper when it is called, not when it is compiled.
  py::dict scope = module.attr("__dict__");
  // The defaults users see are the ones in these signatures. Each wrapper hands every option on
  // explicitly, so a default given to the bound function has no effect through the public one and
  // a change belongs here. The loop at the end copies each docstring from the name with an
  // underscore in front (read from _read); a public name without such a partner raises KeyError
  // and the import fails. The last three names of __all__ have no wrapper here and must come from
  // the bind calls.
  py::exec(R"PY(
def read(path, *, frame=None, meta=False):
    return _read(path, frame=frame, meta=meta)

def write(path, a):
    return _write(path, a)

def radial_profile(a, *, window=None, periodic_smooth=False, dims=2, cell_size=1.0,
                   missing="mean"):
    return _radial_profile(a, window=window, periodic_smooth=periodic_smooth, dims=dims,
                           cell_size=cell_size, missing=missing)

def periodic_smooth(a):
    return _periodic_smooth(a)

def windowed(a, window):
    return _windowed(a, window)

def filtered(a, *, lowpass=None, highpass=None, bandpass=None, shape="gaussian", order=None,
             mask=None):
    return _filtered(a, lowpass=lowpass, highpass=highpass, bandpass=bandpass, shape=shape,
                     order=order, mask=mask)

def energy_spectrum(u, v, w=None, *, cell_size=1.0):
    return _energy_spectrum(u, v, w, cell_size=cell_size)

def helmholtz(u, v, w=None, *, cell_size=1.0):
    return _helmholtz(u, v, w, cell_size=cell_size)

def display_scale(data, /, stretch="linear", interval="minmax", *, a=None):
    return _display_scale(data, stretch, interval, a=a)

def power_law(profile, *, rmin=None, rmax=None):
    return _power_law(profile, rmin=rmin, rmax=rmax)

def fit_power_law(profile, periods=(4, 64)):
    return _fit_power_law(profile, periods)

def compensated(profile, k):
    return _compensated(profile, k)

for _public in (read, write, radial_profile, periodic_smooth, windowed, filtered, energy_spectrum,
                helmholtz, display_scale, power_law, fit_power_law, compensated):
    _public.__doc__ = globals()["_" + _public.__name__].__doc__
del _public
__all__ = ["read", "write", "radial_profile", "periodic_smooth", "windowed", "filtered",
           "energy_spectrum", "helmholtz", "display_scale", "power_law", "fit_power_law", "compensated", "show",
           "explorer_program", "Stream"]
)PY",
           scope);
}

}  // namespace

// The body runs once, on import, and an exception thrown from it surfaces in Python as an
// ImportError. The name given here has to match the built extension's file name, since Python
// looks up the init function by it.
PYBIND11_MODULE(fieldviewer, module) {
  // This text becomes the module's __doc__. Its memory figure is worked out as 4096 x 4096 =
  // 16,777,216 cells at 80 bytes each, about 1.34e9 bytes; recompute it if the buffers held per
  // cell change.
  module.doc() = R"(Field Viewer's libraries on NumPy arrays.

    import fieldviewer as fv
    a = fv.read("field.fits")                 # float32 (H, W); a stack (T, H, W), frame=K one
    p = fv.radial_profile(a, window="hann")   # dict of ndarrays
    per, smooth = fv.periodic_smooth(a)
    g = fv.filtered(a, lowpass=8, shape="butterworth", order=3)
    fv.write("g.npy", g)
    s = fv.radial_profile(volume, dims=3)    # (D, H, W): its shell profile
    e = fv.energy_spectrum(u, v, w)           # kinetic energy, solenoidal, compressive
    (su, sv, sw), (cu, cv, cw) = fv.helmholtz(u, v, w)
    shown, (low, high) = fv.display_scale(a, "asinh", "zscale")  # as astropy shows it
    fit = fv.power_law(p, rmin=0.01, rmax=0.2)   # slope, intercept, slope_error, bins, r2
    fit = fv.fit_power_law(p, periods=(4, 64))   # slope, slope_error, amplitude, periods
    fv.show(a)                                # the explorer, not waited for

Arrays: any real dtype (bool, integers, floats) and any memory layout (C,
Fortran, strided views); the cells are taken as float32, as the libraries hold
them. Results are new arrays that own their memory: float32 for fields read or
filtered, float64 for the decomposition and the windowed field.

Orientation: row 0 of an (H, W) array is the TOP row of the picture, as NumPy,
PIL and matplotlib's imshow have it; the libraries' fields have row 0 at the
bottom. Every function flips between the two, so that a read, computed and
written array keeps its picture's orientation; spectra and masks are laid out
for this orientation as np.fft.fft2(a) lays them out. Data files are read and
written as their own readers have them (np.load, tifffile, astropy, h5py,
zarr): row 0 is the file's first row, which for FITS is the bottom of the
picture (show it with imshow(a, origin="lower")).

Missing cells: NaN and infinite cells are kept by read; radial_profile takes
each as the mean of the finite cells, as the explorer does (missing="raise"
refuses them instead).

Volumes (D, H, W) and vector components are not flipped: energy_spectrum and
helmholtz take u along the last axis, v along the rows as their index grows
(np.gradient's axes).

Errors: ValueError for a wrong shape, dtype or option (with the library's
message), FileNotFoundError and OSError naming the file.

Threads: each call releases the GIL while the library computes, over every
core; calls from several threads take turns. Worker processes must be started
by 'spawn' or 'forkserver' (a child forked after a call gets a RuntimeError).
Results pickle (plain dicts and arrays).

Memory: each function keeps the buffers and FFTW plans of the last size it met,
so that the next call of that size starts at once: up to about 80 bytes a cell
(1.3 GB after a 4096 x 4096 radial_profile with periodic_smooth=True), held
until another size replaces them or the interpreter ends.)";
  // the docstrings carry the signatures, as Python writes them
  py::options options;
  // The setting is global to pybind11 and lasts as long as the options object, whose destructor
  // restores the previous state. The object therefore has to stay alive across all the bind calls
  // below; in a narrower scope, the docstrings would gain generated signature lines, and the
  // public functions would copy them.
  options.disable_function_signatures();
  bindFiles(module);
  bindAnalysis(module);
  bindVolumes(module);
  bindDisplay(module);
  bindStream(module);
  bindServe(module);
  bindShow(module);
  // Has to follow the bind calls: the Python text reads the docstrings of _read, _write and the
  // other bound functions as it runs, so they must already be in the module's dictionary.
  publishFunctions(module);
  module.attr("__version__") = "1.0.0";
}
