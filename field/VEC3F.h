// VEC3F: a three-component single-precision vector with value semantics,
// vector arithmetic, length, dot product, component-wise absolute value, a
// normalisation that only lengthens short vectors, and stream output as
// "(x, y, z)". Header-only: every operation is a few float operations.
#ifndef VEC3F_H
#define VEC3F_H

#include <cmath>
#include <ostream>

class VEC3F {
 public:
  float x, y, z;

  VEC3F(float s) : x(s), y(s), z(s) {}
  VEC3F(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  VEC3F(const float* p) : x(p[0]), y(p[1]), z(p[2]) {}
  VEC3F(const VEC3F& v) = default;

  float magnitudeSq() const { return (x * x + y * y) + z * z; }
  float magnitude() const { return std::sqrt(magnitudeSq()); }

  // Only a vector shorter than 1 (and not zero) is scaled to unit length;
  // longer ones and the zero vector are left as they are.
  void normalize() {
    const float s = (x * x + y * y) + z * z;
    float d = 1.0f;
    if (s > 0.0f && s < 1.0f)
      d = std::sqrt(s);
    x /= d;
    y /= d;
    z /= d;
  }

  VEC3F& fabs(const VEC3F& v) {
    x = std::fabs(v.x);
    y = std::fabs(v.y);
    z = std::fabs(v.z);
    return *this;
  }

  VEC3F& operator=(const VEC3F& v) = default;
  VEC3F& operator=(float s) {
    x = y = z = s;
    return *this;
  }
  VEC3F& operator+=(const VEC3F& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  VEC3F& operator-=(const VEC3F& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  VEC3F& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  VEC3F& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
};

inline VEC3F operator+(const VEC3F& a, const VEC3F& b) {
  return VEC3F(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline VEC3F operator-(const VEC3F& a, const VEC3F& b) {
  return VEC3F(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline VEC3F operator-(const VEC3F& a) {
  return VEC3F(-a.x, -a.y, -a.z);
}
inline VEC3F operator*(float s, const VEC3F& a) {
  return VEC3F(s * a.x, s * a.y, s * a.z);
}
inline VEC3F operator*(const VEC3F& a, float s) {
  return VEC3F(a.x * s, a.y * s, a.z * s);
}
inline VEC3F operator/(const VEC3F& a, float s) {
  return VEC3F(a.x / s, a.y / s, a.z / s);
}

// dot product
inline float operator*(const VEC3F& a, const VEC3F& b) {
  return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

inline std::ostream& operator<<(std::ostream& out, const VEC3F& v) {
  out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return out;
}

#endif
