// fieldviewer.show and fieldviewer.serve: the explorer on an array.
// In a Jupyter kernel show puts the explorer in the notebook: an IFrame on
// a server of this process (serve, serve_binding.cpp), the array copied into
// its session with no file in between. Elsewhere, or with inline=False, it
// starts the explorer's window as a child process without waiting for it:
// the array goes to a temporary raw field file (doubles, which every build
// reads) that is removed once the explorer has ended; the program is the
// one beside the module (build tree: explorer/fieldexplorer; installed:
// <prefix>/bin), else fieldexplorer on PATH. Servers stop when closed, when
// a page quits, or at the interpreter's exit.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "BINDINGS.h"

namespace py = pybind11;

void bindShow(py::module_& module) {
  py::dict scope;
  scope["__builtins__"] = py::module_::import("builtins");
  scope["_write"] = module.attr("_write");
  scope["_start_service"] = module.attr("_start_service");
  scope["_headless_args"] = module.attr("_headless_args");
  scope["_loopback_framing"] = module.attr("_loopback_framing");
  scope["_python_to_bin"] = FIELDVIEWER_PYTHON_TO_BIN;
  scope["_module_name"] = module.attr("__name__");
  py::exec(R"PY(
import atexit, html, os, shutil, subprocess, sys, tempfile, threading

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

def _checked_origin(origin):
    if origin not in ("upper", "lower"):
        raise ValueError("origin must be 'upper' (row 0 at the top) or 'lower' (row 0 at the "
                         "bottom), not %r" % (origin,))
    return origin

def _checked_args(args):
    if isinstance(args, (str, bytes)):
        raise TypeError("args must be a list of options, not one string")
    return [str(arg) for arg in args]

def _web_folder():
    """The page's files: $FIELDEXPLORER_WEB, the installed ones of the
    module's prefix, or the build tree's beside the module."""
    named = os.environ.get("FIELDEXPLORER_WEB")
    if named:
        return named
    here = os.path.dirname(os.path.abspath(sys.modules[_module_name].__file__))
    candidates = (os.path.join(here, _python_to_bin, os.pardir, "share", "fieldviewer", "web"),
                  os.path.join(here, os.pardir, "explorer", "web", "page"))
    for candidate in candidates:
        if os.path.isfile(os.path.join(candidate, "index.html")):
            return os.path.normpath(candidate)
    return os.path.normpath(candidates[0])

_servers = []
_servers_lock = threading.Lock()

class Server(str):
    """The address of a server serve() started, http://127.0.0.1:PORT/?token=TOKEN,
    which a browser on this machine (or through an SSH tunnel) opens; it
    serves until close(), a page's quit or the interpreter's exit. As a
    context manager it closes at the end of the block."""

    def __new__(cls, service):
        address = "http://127.0.0.1:%d/?token=%s" % (service.port, service.token)
        self = super().__new__(cls, address)
        self._service = service
        return self

    @property
    def port(self):
        return self._service.port

    @property
    def token(self):
        return self._service.token

    @property
    def running(self):
        """False once closed or quit from a page."""
        return self._service.running

    def close(self):
        """Tells the pages the session ends and stops serving (waits for it)."""
        self._service.stop()
        with _servers_lock:
            if self._service in _servers:
                _servers.remove(self._service)

    def iframe(self, width="100%", height=640):
        """The HTML of an IFrame showing the explorer at this address."""
        return ('<iframe src="%s" width="%s" height="%s" style="border: 0" '
                'title="Field Explorer"></iframe>' % (html.escape(str(self)),
                                                      html.escape(str(width)),
                                                      html.escape(str(height))))

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __reduce__(self):
        return (str, (str(self),))

def serve(a, args=(), origin="upper", port=0, frame_ancestors=None):
    """serve(a, args=(), origin="upper", port=0, frame_ancestors=None) -> Server

    Serves the explorer on the (H, W) array a from a thread of this process,
    on 127.0.0.1 with a token of 128 random bits, and returns its address
    (a str, http://127.0.0.1:PORT/?token=TOKEN, with close()). The array is
    copied into the session: later changes to a do not show. origin is
    matplotlib imshow's: "upper" puts row 0 of a at the top of the pane,
    "lower" at the bottom. args are the explorer's options for the views
    (e.g. ["--colormap", "viridis", "--lowpass", "8"]); no files, --save or
    --live. port 0 takes a free one (give one to tunnel it over SSH).
    frame_ancestors are the pages allowed to show it in a frame (CSP
    sources; by default those of the loopback addresses, where a notebook
    is). ValueError for a wrong array or option, RuntimeError when it cannot
    serve (the port taken, no page files)."""
    _checked_origin(origin)
    args = _checked_args(args)
    framing = _loopback_framing if frame_ancestors is None else str(frame_ancestors)
    service = _start_service(a, args, origin == "upper", int(port), _web_folder(), framing)
    with _servers_lock:
        _servers.append(service)
    return Server(service)

def close_servers():
    """Closes every server serve() and show() started that still serves."""
    with _servers_lock:
        services = list(_servers)
        _servers.clear()
    for service in services:
        service.stop()

atexit.register(close_servers)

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
  for (const char* name :
       {"show", "serve", "Server", "close_servers", "in_jupyter", "explorer_program"}) {
    module.attr(name) = scope[name];
    scope[name].attr("__module__") = module.attr("__name__");
  }
}
