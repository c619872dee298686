/*
 * Builds vector fields from planes, volumes or bare extents, with components of equal size. The
 * constructors only assert their preconditions, and NDEBUG removes asserts, so a caller with
 * unchecked extents asks fits first, which answers with a message instead.
 */
#include "VECTOR_FIELD.h"

#include <cassert>
#include <utility>

namespace {

bool sameExtents(const FIELD_3D& a, const FIELD_3D& b) {
  return a.xRes() == b.xRes() && a.yRes() == b.yRes() && a.zRes() == b.zRes();
}

}  // namespace

VECTOR_FIELD::VECTOR_FIELD(const FIELD_2D& u, const FIELD_2D& v) {
  assert(u.xRes() == v.xRes() && u.yRes() == v.yRes());
  _components.emplace_back(u);
  _components.emplace_back(v);
}

VECTOR_FIELD::VECTOR_FIELD(FIELD_3D u, FIELD_3D v, FIELD_3D w) {
  // Compared before the moves below, since a moved-from field need not keep its extents.
  assert(sameExtents(u, v) && sameExtents(u, w));
  _components.push_back(std::move(u));
  _components.push_back(std::move(v));
  _components.push_back(std::move(w));
}

VECTOR_FIELD::VECTOR_FIELD(int components, int xRes, int yRes, int zRes) {
  std::string message;
  const bool ok = fits(components, xRes, yRes, zRes, message);
  assert(ok);
  (void)ok;
  _components.assign(static_cast<size_t>(components), FIELD_3D(xRes, yRes, zRes));
}

bool VECTOR_FIELD::fits(int components, int xRes, int yRes, int zRes, std::string& message) {
  if (xRes < 1 || yRes < 1 || zRes < 1) {
    message = "a vector field needs at least one cell along every axis";
    return false;
  }
  // Only two components tie the depth: 2 at depth 8 stop here, 3 at depth 1 pass, and 4 fall
  // through to the count test.
  if (components == 2 && zRes != 1) {
    message = "two components make a vector field of a plane; a volume of depth " +
              std::to_string(zRes) + " needs three (u, v, w)";
    return false;
  }
  if (components != 2 && components != 3) {
    message = "a vector field has two components (u, v) or three (u, v, w), not " +
              std::to_string(components);
    return false;
  }
  return true;
}
