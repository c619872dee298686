// fieldviewer.show: the explorer on an array. In a Jupyter kernel it puts
// the explorer in the notebook: an IFrame on a server of this process
// (serve, serve_binding.cpp). Elsewhere, or with inline=False, it
// starts the explorer's window as a child process without waiting for it:
// the array goes to a temporary raw field file (doubles, which every build
// reads) that is removed once the explorer has ended; the program is the
// one beside the module (build tree: explorer/fieldexplorer; installed:
// <prefix>/bin), else fieldexplorer on PATH.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "BINDINGS.h"

namespace py = pybind11;

// Needs _write and the names bindServe sets to be on the module already, since a missing attribute
// raises here. They are bound once: replacing module.serve later does not change what show calls.
void bindShow(py::module_& module) {
  py::dict scope;
  scope["__builtins__"] = py::module_::import("builtins");
  // Writes the temporary file. For origin "lower" it is given the rows reversed, so [[1, 2], [3,
  // 4]] is stored as [[3, 4], [1, 2]]; an array that is not 2-D is passed on as it is.
  scope["_write"] = module.attr("_write");
  // Asked only when inline is None, a kernel is running and there are no popen_options; in the
  // other cases show does not parse the options itself.
  scope["_headless_args"] = module.attr("_headless_args");
  // An inline explorer is registered in serve's own list, so close_servers and the interpreter's
  // exit end it even if the returned Server is not kept.
  scope["serve"] = module.attr("serve");
  scope["_checked_origin"] = module.attr("_checked_origin");
  // Gives a list of str, which can be spread into the child's command line; serve checks it again,
  // with the same result.
  scope["_checked_args"] = module.attr("_checked_args");
  // Joined straight to the program's name, and tried after the build tree's program, whereas serve
  // looks for its pages in the installed folder first.
  scope["_python_to_bin"] = FIELDVIEWER_PYTHON_TO_BIN;
  // The name is kept, not the path: explorer_program looks up the module's __file__ at each call.
  scope["_module_name"] = module.attr("__name__");
  // mkstemp returns an open descriptor, closed at once because _write is given the path. Until
  // Popen succeeds, show itself must remove the file, on KeyboardInterrupt too, hence
  // BaseException. After that the waiting thread owns the removal, as the child may read the file
  // at any time before it ends. That thread is a daemon so that an open window does not hold up
  // the interpreter's exit. IPython is imported only on the inline path, and in_jupyter only looks
  // for it in sys.modules, so plain Python never loads it.
  py::exec(R"PY(
import os, shutil, subprocess, sys, tempfile, threading

def explorer_program():
    """The fieldexplorer program show() starts: $FIELDVIEWER_EXPLORER, the
    build tree's beside the module, the installed one of the module's prefix,
    or the one on PATH; None when there is none."""
    named = os.environ.get("FIELDVIEWER_EXPLORER")
    if named:
        return named
    here = os.path.dirname(os.path.abspath(sys.modules[_module_name].__file__))
    for candidate in (os.path.join(here, os.pardir, "explorer", "fieldexplorer"),
                      os.path.join(here, _python_to_bin, "fieldexplorer")):
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return os.path.normpath(candidate)
    return shutil.which("fieldexplorer")

def in_jupyter():
    """Whether this runs in a Jupyter (IPython) kernel, where show() is inline."""
    ipython = sys.modules.get("IPython")
    if ipython is None:
        return False
    try:
        shell = ipython.get_ipython()
    except Exception:
        return False
    return shell is not None and getattr(shell, "kernel", None) is not None

def show(a, args=(), origin="upper", inline=None, port=0, height=640, **popen_options):
    """show(a, args=(), origin="upper", inline=None, port=0, height=640, **popen_options)

    The explorer (fieldexplorer) on the (H, W) array a. origin is matplotlib
    imshow's: "upper" (row 0 of a at the top of the pane, the default) or
    "lower" (row 0 at the bottom, as for FITS images read with read()).

    Inline (the default in a Jupyter kernel): the explorer in the notebook,
    an IFrame `height` pixels high on a server of this process (serve(), with
    args and port); returns that Server. Not inline (inline=False, the
    default outside Jupyter, and whenever args hold --save or --profile or
    popen_options are given): starts the window as a child process and
    returns at once with its subprocess.Popen: a is written to a temporary
    raw field file, removed when the explorer ends. args are more
    command-line options placed before the file (e.g. ["--colormap",
    "viridis"], or ["--save", "magnitude=m.png"] for no window);
    popen_options go to subprocess.Popen. Raises FileNotFoundError when no
    fieldexplorer is found (set FIELDVIEWER_EXPLORER to name one)."""
    _checked_origin(origin)
    args = _checked_args(args)
    if inline is None:
        inline = in_jupyter() and not popen_options and not _headless_args(args)
    if inline:
        if popen_options:
            raise TypeError("an inline explorer takes no subprocess options: %s"
                            % ", ".join(sorted(popen_options)))
        from IPython.display import HTML, display
        server = serve(a, args, origin=origin, port=port)
        display(HTML(server.iframe(height=height)))
        return server
    program = explorer_program()
    if program is None:
        raise FileNotFoundError("fieldexplorer not found beside the module nor on PATH "
                                "(FIELDVIEWER_EXPLORER names it)")
    handle, path = tempfile.mkstemp(prefix="fieldviewer-show-", suffix=".field")
    os.close(handle)
    try:
        # the file's row 0 is the top of the picture: origin="lower" writes the rows reversed
        _write(path, a if origin == "upper" else _rows_reversed(a))
        process = subprocess.Popen([program, *args, path], **popen_options)
    except BaseException:
        os.remove(path)
        raise

    def remove_when_done():
        process.wait()
        try:
            os.remove(path)
        except OSError:
            pass

    threading.Thread(target=remove_when_done, name="fieldviewer-show", daemon=True).start()
    return process

def _rows_reversed(a):
    import numpy
    array = numpy.asarray(a)
    return array[::-1] if array.ndim == 2 else array
)PY",
           scope);
  // _rows_reversed is left out and stays reachable only through show's globals.
  for (const char* name : {"show", "in_jupyter", "explorer_program"}) {
    module.attr(name) = scope[name];
    scope[name].attr("__module__") = module.attr("__name__");
  }
}
