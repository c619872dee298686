// VECTOR_FIELD: a vector of 2 or 3 components on one grid, each component a
// FIELD_3D of the same extents: (u, v) on a plane (depth 1), (u, v, w) on a
// volume. Component i points along axis i (u along x, the fastest axis; v
// along y; w along z), counted in cells of increasing index.
#ifndef VECTOR_FIELD_H
#define VECTOR_FIELD_H

#include <string>
#include <vector>

#include "FIELD_2D.h"
#include "FIELD_3D.h"

class VECTOR_FIELD {
 public:
  VECTOR_FIELD() = default;
  // (u, v) on a plane: both of one size.
  VECTOR_FIELD(const FIELD_2D& u, const FIELD_2D& v);
  // (u, v, w) on a volume: all three of one size.
  VECTOR_FIELD(FIELD_3D u, FIELD_3D v, FIELD_3D w);
  // `components` zero components (2 with zRes 1, or 3).
  VECTOR_FIELD(int components, int xRes, int yRes, int zRes);

  int components() const { return static_cast<int>(_components.size()); }
  int xRes() const { return _components.empty() ? 0 : _components[0].xRes(); }
  int yRes() const { return _components.empty() ? 0 : _components[0].yRes(); }
  int zRes() const { return _components.empty() ? 0 : _components[0].zRes(); }
  FIELD_3D& operator[](int i) { return _components[static_cast<size_t>(i)]; }
  const FIELD_3D& operator[](int i) const { return _components[static_cast<size_t>(i)]; }

  // Whether components of these extents make a vector field: 2 on a plane
  // (depth 1), 3 on a volume (a depth of 1 included: a slab), every extent
  // at least 1; false with a message that says what is wrong otherwise.
  static bool fits(int components, int xRes, int yRes, int zRes, std::string& message);

 private:
  std::vector<FIELD_3D> _components;
};

#endif
