// Signed-distance shapes for drawing the bundled rabbit picture: a 2-D vector,
// rotated ellipses, line segments, and the smooth union and smoothstep that
// blend and anti-alias them. Distances are in pixels, negative inside.
//
// Only +, -, *, / and sqrt are used, so the picture comes out the same bytes
// wherever IEEE float arithmetic is the same.
#ifndef BUNNY_SHAPES_H
#define BUNNY_SHAPES_H

#include <algorithm>
#include <cmath>

struct Vec2 {
  float x;
  float y;
};

inline Vec2 operator+(Vec2 a, Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(float s, Vec2 a) {
  return {s * a.x, s * a.y};
}
inline float dot(Vec2 a, Vec2 b) {
  return a.x * b.x + a.y * b.y;
}
inline float length(Vec2 a) {
  return std::sqrt(dot(a, a));
}
inline Vec2 normalized(Vec2 a) {
  const float l = length(a);
  return l > 0.0f ? Vec2{a.x / l, a.y / l} : Vec2{0.0f, 0.0f};
}

// Hermite step from 0 at edge0 to 1 at edge1.
inline float smoothstep(float edge0, float edge1, float v) {
  const float t = std::clamp((v - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Union of two distances that rounds the joint over a band of width k.
inline float smoothUnion(float d1, float d2, float k) {
  const float h = std::clamp(0.5f + 0.5f * (d2 - d1) / k, 0.0f, 1.0f);
  return d2 + (d1 - d2) * h - k * h * (1.0f - h);
}

// An ellipse with half-length `along` on the unit direction `axis` and
// half-width `across` perpendicular to it. The axis is given as any
// non-zero vector so that tilts need no trigonometry.
struct Ellipse {
  Vec2 center;
  Vec2 axis;
  float along;
  float across;
};

// Approximate distance: exact on the axes, close elsewhere, and smooth,
// which is all shading and anti-aliasing need.
inline float distance(const Ellipse& e, Vec2 p) {
  const Vec2 u = normalized(e.axis);
  const Vec2 d = p - e.center;
  const Vec2 local{dot(d, u), u.x * d.y - u.y * d.x};
  const Vec2 scaled{local.x / e.along, local.y / e.across};
  const Vec2 scaled2{local.x / (e.along * e.along), local.y / (e.across * e.across)};
  const float k0 = length(scaled);
  const float k1 = length(scaled2);
  if (k1 == 0.0f) {
    return -std::min(e.along, e.across);
  }
  return k0 * (k0 - 1.0f) / k1;
}

// A straight stroke of half-width `radius` with round ends.
struct Segment {
  Vec2 from;
  Vec2 to;
  float radius;
};

inline float distance(const Segment& s, Vec2 p) {
  const Vec2 pa = p - s.from;
  const Vec2 ba = s.to - s.from;
  const float t = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0f, 1.0f);
  return length(pa - t * ba) - s.radius;
}

#endif
