// fieldviewer's served sessions: _Service, the explorer served from a
// thread of the module's own process (WEB_SERVICE.h) on an array copied
// into its session, no file in between; the Python side (serve, Server,
// show's inline page) is in show_binding.cpp. The service's thread never
// touches Python, so the calls that wait for it release the GIL.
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

EXPLORER_OPTIONS parsedArgs(const std::vector<std::string>& args) {
  EXPLORER_OPTIONS options;
  std::string culprit;
  if (!parseOptions(args, options, culprit)) {
    throw py::value_error("args: " + culprit);
  }
  return options;
}

std::unique_ptr<WEB_SERVICE> startService(const py::handle& a, const std::vector<std::string>& args,
                                          bool flipRows, int port, const std::string& webFolder,
                                          const std::string& frameAncestors) {
  const ARRAY_CELLS cells = checkedCells(a, "a", false);
  const EXPLORER_OPTIONS options = parsedArgs(args);
  if (port < 0 || port > 65535) {
    throw py::value_error("port must be 0 (a free one) to 65535, not " + std::to_string(port));
  }
  LOADED_FIELD picture;
  picture.info.format = "NumPy array";
  picture.info.type = "float32";
  picture.info.orientation = flipRows ? "first row at the top" : "first row at the bottom";
  {
    py::gil_scoped_release released;
    cells.copyFrame(0, picture.cells, flipRows);
    picture.info.missingCells = countMissingCells(picture.cells);
    picture.info.missingCounted = true;
  }
  if (picture.info.missingCells == picture.cells.totalCells()) {
    throw py::value_error("a holds no finite value");
  }
  const std::string name =
      "array (" + std::to_string(cells.height) + ", " + std::to_string(cells.width) + ")";
  WEB_SERVICE_PLACE place;
  place.port = port;
  place.webFolder = webFolder;
  place.frameAncestors = frameAncestors;
  auto service = std::make_unique<WEB_SERVICE>();
  std::string reason;
  bool started = false;
  {
    py::gil_scoped_release released;
    started = service->start(std::move(picture), name, options, place, reason);
  }
  if (!started) {
    throw std::runtime_error("cannot serve the array: " + reason);
  }
  return service;
}

}  // namespace

void bindServe(py::module_& module) {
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
  module.def(
      "_headless_args",
      [](const std::vector<std::string>& args) { return parsedArgs(args).headless(); },
      py::arg("args"), "Whether the explorer's options write files and end (--save, --profile).");
  module.attr("_loopback_framing") = kLoopbackFraming;
}
