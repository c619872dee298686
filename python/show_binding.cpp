// fieldviewer.show: the explorer on an array, as a child process, without
// waiting for it. The array goes to a temporary raw field file (doubles,
// which every build reads) that is removed once the explorer has ended; the
// program is the one beside the module (build tree: explorer/fieldexplorer;
// installed: <prefix>/bin), else fieldexplorer on PATH.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "BINDINGS.h"

namespace py = pybind11;

// Runs the Python source below in a dictionary of its own and copies the two functions into the
// module. bindFiles must have run on the module first, because _write is looked up here.
void bindShow(py::module_& module) {
  // This dictionary becomes the globals of both functions, so they keep it alive after bindShow
  // returns, and their helper names stay out of the module.
  py::dict scope;
  // Names such as isinstance, and the __import__ behind the import line, are found through this
  // entry.
  scope["__builtins__"] = py::module_::import("builtins");
  scope["_write"] = module.attr("_write");
  // Joined to the module's folder by os.path.join, so a relative path counts from there and an
  // absolute one replaces it.
  scope["_python_to_bin"] = FIELDVIEWER_PYTHON_TO_BIN;
  // Just the name is stored: explorer_program looks up the module's __file__ when called, after
  // the import has finished.
  scope["_module_name"] = module.attr("__name__");
  // In show, the temporary file has one owner at a time. Until Popen succeeds the except clause
  // removes it, on KeyboardInterrupt too; afterwards the waiting thread does. That thread is a
  // daemon so it cannot hold up Python's exit. A plain string for args is refused because
  // unpacking "-x" would pass "-" and "x" as two options.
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

def show(a, args=(), **popen_options):
    """show(a, args=(), **popen_options) -> subprocess.Popen

    Starts the explorer (fieldexplorer) on the (H, W) array a and returns at
    once with its process: a is written to a temporary raw field file (row 0
    the top of the picture, as everywhere in this module), which is removed
    when the explorer ends. args are more command-line options placed before
    the file (e.g. ["--colormap", "viridis"], or ["--save", "magnitude=m.png"]
    for no window); popen_options go to subprocess.Popen. Raises
    FileNotFoundError when no fieldexplorer is found (set FIELDVIEWER_EXPLORER
    to name one)."""
    program = explorer_program()
    if program is None:
        raise FileNotFoundError("fieldexplorer not found beside the module nor on PATH "
                                "(FIELDVIEWER_EXPLORER names it)")
    if isinstance(args, (str, bytes)):
        raise TypeError("args must be a list of options, not one string")
    handle, path = tempfile.mkstemp(prefix="fieldviewer-show-", suffix=".field")
    os.close(handle)
    try:
        _write(path, a)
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
)PY",
           scope);
  module.attr("show") = scope["show"];
  module.attr("explorer_program") = scope["explorer_program"];
  // A function takes __module__ from __name__ in its globals, which scope does not have. Setting
  // it lets help and pickle connect the functions with the module.
  scope["show"].attr("__module__") = module.attr("__name__");
  scope["explorer_program"].attr("__module__") = module.attr("__name__");
}
