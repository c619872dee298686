// fieldviewer.serve: the explorer served from a thread of the module's own
// process (WEB_SERVICE.h, one _Service each) on an array copied into its
// session, no file in between; its address, a Server (a str that closes),
// and close_servers. Servers stop when closed, when a page quits, or at
// the interpreter's exit. The service's thread never touches Python, so
// the calls that wait for it release the GIL.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "ARRAY_FIELDS.h"
#include "BINDINGS.h"
#include "EXPLORER_OPTIONS.h"
#include "MISSING_CELLS.h"
#include "WEB_FRAMING.h"
#include "WEB_SERVICE.h"

namespace py = pybind11;

namespace {

// Turns the parser's false into a ValueError that carries its culprit text. Both _start_service
// and _headless_args come through here, so a wrong option raises the same message from either.
EXPLORER_OPTIONS parsedArgs(const std::vector<std::string>& args) {
  EXPLORER_OPTIONS options;
  std::string culprit;
  if (!parseOptions(args, options, culprit)) {
    throw py::value_error("args: " + culprit);
  }
  return options;
}

// Checks the array, the options and the port with the GIL held, then releases it twice, for the
// copy and for the start. The returned pointer hands the running service to the Python object that
// wraps it.
std::unique_ptr<WEB_SERVICE> startService(const py::handle& a, const std::vector<std::string>& args,
                                          bool flipRows, int port, const std::string& webFolder,
                                          const std::string& frameAncestors) {
  const ARRAY_CELLS cells = checkedCells(a, "a", false);
  const EXPLORER_OPTIONS options = parsedArgs(args);
  // Refused before any cell is copied: 0 and 65535 pass, -1 and 65536 raise.
  if (port < 0 || port > 65535) {
    throw py::value_error("port must be 0 (a free one) to 65535, not " + std::to_string(port));
  }
  LOADED_FIELD picture;
  picture.info.format = "NumPy array";
  picture.info.type = "float32";
  picture.info.orientation = flipRows ? "first row at the top" : "first row at the bottom";
  {
    // Nothing in this block touches a Python object, so other Python threads can run during the
    // copy and the count; the closing brace takes the GIL back.
    py::gil_scoped_release released;
    cells.copyFrame(0, picture.cells, flipRows);
    picture.info.missingCells = countMissingCells(picture.cells);
    picture.info.missingCounted = true;
  }
  // Equal counts mean there is nothing to draw: a 2 x 3 array with 6 missing cells is refused, one
  // with 5 is served.
  if (picture.info.missingCells == picture.cells.totalCells()) {
    throw py::value_error("a holds no finite value");
  }
  // Height comes first, as in NumPy's shape: 480 rows of 640 columns give "array (480, 640)".
  const std::string name =
      "array (" + std::to_string(cells.height) + ", " + std::to_string(cells.width) + ")";
  WEB_SERVICE_PLACE place;
  place.port = port;
  place.webFolder = webFolder;
  place.frameAncestors = frameAncestors;
  auto service = std::make_unique<WEB_SERVICE>();
  std::string reason;
  // Declared outside the block so that the result outlives it and the throw below runs with the
  // GIL held again.
  bool started = false;
  {
    py::gil_scoped_release released;
    // The picture is moved from here on and must not be read again; the name above was built from
    // the cells instead.
    started = service->start(std::move(picture), name, options, place, reason);
  }
  // A RuntimeError, unlike the ValueErrors above, tells the caller that the arguments passed their
  // checks but serving failed. The unique_ptr destroys the service as the exception leaves.
  if (!started) {
    throw std::runtime_error("cannot serve the array: " + reason);
  }
  return service;
}

}  // namespace

// Must run before bindShow, which reads serve, _headless_args and the two _checked_ functions from
// the module.
void bindServe(py::module_& module) {
  // No constructor is bound, so Python code gets a service only from _start_service. The default
  // holder is a unique_ptr, which is why that function can return one. The guard on stop lets
  // other Python threads run while it waits.
  py::class_<WEB_SERVICE>(module, "_Service",
                          "The explorer served from a thread of this process (fieldviewer.serve "
                          "makes one)")
      .def_property_readonly("port", &WEB_SERVICE::port)
      .def_property_readonly("token", &WEB_SERVICE::token)
      .def_property_readonly("running", &WEB_SERVICE::running)
      .def("stop", &WEB_SERVICE::stop, py::call_guard<py::gil_scoped_release>(),
           "Tells the pages the session ends, closes them and waits for the thread.");
  module.def("_start_service", &startService, py::arg("a"), py::arg("args"), py::arg("flip_rows"),
             py::arg("port"), py::arg("web_folder"), py::arg("frame_ancestors"));
  // Parses the options in full, so a wrong one raises ValueError here instead of giving False.
  module.def(
      "_headless_args",
      [](const std::vector<std::string>& args) { return parsedArgs(args).headless(); },
      py::arg("args"), "Whether the explorer's options write files and end (--save, --profile).");

  // The globals of the Python source below. Its functions keep this dict alive after bindServe
  // returns, and helpers such as _web_folder stay out of the module unless they are copied to it.
  py::dict scope;
  scope["__builtins__"] = py::module_::import("builtins");
  scope["_start_service"] = module.attr("_start_service");
  // Used only when frame_ancestors is None; any other value is passed on as its str.
  scope["_loopback_framing"] = kLoopbackFraming;
  // A path relative to the module's folder: were it "../bin", the installed pages would be sought
  // in ../bin/../share/fieldviewer/web, which normpath shortens to ../share/fieldviewer/web.
  scope["_python_to_bin"] = FIELDVIEWER_PYTHON_TO_BIN;
  scope["_module_name"] = module.attr("__name__");
  // The _servers list holds its own reference to each service, so one goes on serving even if the
  // caller drops the Server string. close() stops the service first and then takes it off the
  // list, where close_servers may already have removed it, hence the membership test.
  // close_servers empties the list under the lock but stops the services after letting it go, so a
  // slow stop does not block serve() or close() in other threads. Pickling a Server gives a plain
  // str, as the service cannot leave the process.
  py::exec(R"PY(
import atexit, html, os, sys, threading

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
)PY",
           scope);
  // The scope has no __name__ from which these could take their module, so __module__ is set by
  // hand for help() and tracebacks to name the right one.
  for (const char* name : {"serve", "Server", "close_servers"}) {
    module.attr(name) = scope[name];
    scope[name].attr("__module__") = module.attr("__name__");
  }
  // shared with show
  module.attr("_checked_origin") = scope["_checked_origin"];
  // Refuses a lone string, which would otherwise split into characters: "--save" would become six
  // options.
  module.attr("_checked_args") = scope["_checked_args"];
}
