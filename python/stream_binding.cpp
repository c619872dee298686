// fieldviewer.Stream: the field library's live link (FIELD_STREAM) from
// Python. A Stream is a handle on the shared frames another process reads:
// it does not pickle (a copy in another process would be a second writer).
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "ARRAY_FIELDS.h"
#include "BINDINGS.h"
#include "FIELD_STREAM.h"

namespace py = pybind11;

namespace {

// Keeps the size and name beside the link so that publish can compare an array with them and name
// the stream in its message. The size is set once, at construction, and does not change.
struct PY_STREAM {
  FIELD_STREAM stream;
  std::string name;
  int height = 0;
  int width = 0;
};

}  // namespace

void bindStream(py::module_& module) {
  py::class_<PY_STREAM>(module, "Stream", R"(Stream(name, shape)

The live link: frames of shape (H, W) published under `name` for a viewer in
another process to show as they come. Raises OSError with the link's message
when it cannot be made. A Stream does not pickle (TypeError): make one by name
in the process that publishes.)")
      .def(py::init([](const std::string& name, const std::pair<long long, long long>& shape) {
             // Checked as long long, before the casts below: a height of 4294967297 would
             // otherwise narrow to 1. The upper bound, 1073741824, fits an int.
             if (shape.first < 1 || shape.second < 1 || shape.first > (1 << 30) ||
                 shape.second > (1 << 30)) {
               throw py::value_error("shape must be (H, W) with H, W >= 1");
             }
             // Held by a unique_ptr so that the throw below, when the link cannot be made, also
             // frees the half-built object.
             auto out = std::make_unique<PY_STREAM>();
             out->name = name;
             out->height = static_cast<int>(shape.first);
             out->width = static_cast<int>(shape.second);
             std::string error;
             // Takes the width first, the reverse of the (H, W) order of shape.
             if (!out->stream.create(name, out->width, out->height, error)) {
               PyErr_SetString(PyExc_OSError, error.c_str());
               throw py::error_already_set();
             }
             return out;
           }),
           py::arg("name"), py::arg("shape"))
      .def_property_readonly("name", [](const PY_STREAM& s) { return s.name; })
      .def_property_readonly("shape",
                             [](const PY_STREAM& s) { return py::make_tuple(s.height, s.width); })
      .def(
          "publish",
          [](PY_STREAM& s, const py::handle& value) {
            // A stack is refused here: one call publishes one frame.
            const ARRAY_CELLS cells = checkedCells(value, "a", false);
            if (cells.height != s.height || cells.width != s.width) {
              throw py::value_error("a has " + std::to_string(cells.height) + " x " +
                                    std::to_string(cells.width) + " cells, but the stream " +
                                    s.name + " carries " + std::to_string(s.height) + " x " +
                                    std::to_string(s.width));
            }
            // cells is declared before this line on purpose: it is destroyed after the GIL has
            // been taken back, and it holds a reference to a Python array. The number returned is
            // likewise turned into a Python int once the GIL is held.
            py::gil_scoped_release release;
            FIELD_2D field;
            cells.copyFrame(0, field);
            return s.stream.publish(field);
          },
          py::arg("a"),
          "publish(a) -> int: publishes the (H, W) array a (row 0 the top) as the next "
          "frame; returns what the link returns for it (its frame number)")
      .def("__reduce__", [](const PY_STREAM& s) -> py::object {
        throw py::type_error("a fieldviewer.Stream (" + s.name +
                             ") does not pickle: it is a live link owned by one process; "
                             "make a new Stream by name where the frames are published");
      });
}
