// Lays out and paints the rabbit: each body part is a blob of ellipses that
// is shaded as a rounded dome, composited back to front with a soft contact
// shadow on the parts beneath; eye, nose, inner ear and whiskers go on top.
#include "bunny_scene.h"

#include <vector>

#include "bunny_shapes.h"

namespace {

// Light from the upper right, in front of the picture; unit length.
const float lightX = 0.42f;
const float lightY = 0.52f;
const float lightZ = 0.7437f;  // sqrt(1 - 0.42^2 - 0.52^2)
const float ambient = 0.30f;
const float background = 0.16f;

// A body part: the smooth union of its ellipses, painted with `albedo` and
// rounded like a dome whose rim rises over `relief` pixels. A hollow part
// (the inner ear) is lit as a dip instead. Parts that stand out cast a
// contact shadow onto what is already painted.
struct Part {
  std::vector<Ellipse> pieces;
  float albedo;
  float relief;
  float blend = 6.0f;
  bool hollow = false;
  bool castsShadow = true;
};

// The picture while it is painted: grey values and how much of each pixel
// the rabbit already covers, at the design size.
struct Canvas {
  std::vector<float> value;
  std::vector<float> cover;
  int size;
  explicit Canvas(int n) : value(n * n, background), cover(n * n, 0.0f), size(n) {}
};

float partDistance(const Part& part, Vec2 p) {
  float d = distance(part.pieces.front(), p);
  for (size_t i = 1; i < part.pieces.size(); i++) {
    d = smoothUnion(d, distance(part.pieces[i], p), part.blend);
  }
  return d;
}

// Half a pixel either side of the edge is the anti-aliasing band.
float coverage(float d) {
  return smoothstep(0.75f, -0.75f, d);
}

void paintPart(Canvas& canvas, const Part& part) {
  const float shadowReach = 9.0f;
  const Vec2 shadowShift{6.0f * lightX, 6.0f * lightY};
  for (int y = 0; y < canvas.size; y++) {
    for (int x = 0; x < canvas.size; x++) {
      const Vec2 p{x + 0.5f, y + 0.5f};
      const float d = partDistance(part, p);
      if (d > shadowReach) {
        continue;
      }
      float& value = canvas.value[x + y * canvas.size];
      float& cover = canvas.cover[x + y * canvas.size];
      const float a = coverage(d);
      if (part.castsShadow) {
        const float ds = partDistance(part, p + shadowShift);
        value *= 1.0f - 0.45f * smoothstep(4.0f, -3.0f, ds) * cover * (1.0f - a);
      }
      if (a <= 0.0f) {
        continue;
      }
      const float h = 0.5f;
      Vec2 g{partDistance(part, {p.x + h, p.y}) - partDistance(part, {p.x - h, p.y}),
             partDistance(part, {p.x, p.y + h}) - partDistance(part, {p.x, p.y - h})};
      g = normalized(g);
      if (part.hollow) {
        g = -1.0f * g;
      }
      // Dome profile: the surface tilts fully outward at the rim and
      // flattens `relief` pixels inside; the square keeps the tilt small
      // deep inside, where the blended distance has creases.
      const float rim = std::clamp(1.0f + d / part.relief, 0.0f, 1.0f);
      const float t = rim * rim;
      const float nz = std::sqrt(1.0f - t * t);
      const float lambert = std::max(0.0f, t * g.x * lightX + t * g.y * lightY + nz * lightZ);
      const float shade = part.albedo * (ambient + (1.0f - ambient) * lambert);
      value += (shade - value) * a;
      cover += (1.0f - cover) * a;
    }
  }
}

// Flat marks painted over the parts: pupils, highlights, whiskers.
template <typename Shape>
void paintFlat(Canvas& canvas, const Shape& shape, float level, float opacity) {
  for (int y = 0; y < canvas.size; y++) {
    for (int x = 0; x < canvas.size; x++) {
      const float a = opacity * coverage(distance(shape, Vec2{x + 0.5f, y + 0.5f}));
      float& value = canvas.value[x + y * canvas.size];
      value += (level - value) * a;
    }
  }
}

// Darkens the background under the rabbit where it sits.
void paintGroundShadow(Canvas& canvas, const Ellipse& spot) {
  for (int y = 0; y < canvas.size; y++) {
    for (int x = 0; x < canvas.size; x++) {
      const float d = distance(spot, Vec2{x + 0.5f, y + 0.5f});
      canvas.value[x + y * canvas.size] *= 1.0f - 0.5f * smoothstep(12.0f, -14.0f, d);
    }
  }
}

}  // namespace

void drawBunny(FIELD_2D& field) {
  Canvas canvas(bunnySize);
  const float fur = 0.80f;

  paintGroundShadow(canvas, {{200.0f, 40.0f}, {1.0f, 0.0f}, 150.0f, 12.0f});

  // back to front: far ear and far paw, hind foot, front leg, body, tail, head, near ear
  paintPart(canvas, {{{{262.0f, 318.0f}, {-0.10f, 1.0f}, 74.0f, 20.0f}}, 0.66f, 14.0f});
  paintPart(canvas, {{{{292.0f, 46.0f}, {1.0f, 0.0f}, 22.0f, 10.0f}}, 0.68f, 8.0f});
  paintPart(canvas, {{{{196.0f, 45.0f}, {1.0f, 0.02f}, 62.0f, 15.0f}}, fur, 14.0f});
  paintPart(canvas, {{{{252.0f, 86.0f}, {0.15f, 1.0f}, 42.0f, 17.0f},
                      {{266.0f, 48.0f}, {1.0f, 0.0f}, 24.0f, 11.0f}},
                     fur,
                     14.0f});
  paintPart(canvas, {{{{150.0f, 118.0f}, {1.0f, 0.0f}, 80.0f, 80.0f},
                      {{222.0f, 148.0f}, {0.35f, 1.0f}, 74.0f, 54.0f}},
                     fur,
                     60.0f,
                     24.0f});
  paintPart(canvas, {{{{76.0f, 128.0f}, {1.0f, 0.3f}, 25.0f, 23.0f}}, 0.97f, 20.0f});
  paintPart(canvas, {{{{272.0f, 220.0f}, {1.0f, -0.28f}, 60.0f, 48.0f},
                      {{316.0f, 203.0f}, {1.0f, -0.2f}, 24.0f, 24.0f}},
                     fur,
                     36.0f,
                     12.0f});
  const Ellipse nearEar{{240.0f, 312.0f}, {-0.22f, 1.0f}, 76.0f, 22.0f};
  paintPart(canvas, {{nearEar}, fur, 16.0f});
  paintPart(canvas, {{{nearEar.center + Vec2{1.0f, 4.0f}, nearEar.axis, 60.0f, 10.0f}},
                     0.58f,
                     8.0f,
                     6.0f,
                     true,
                     false});

  // face details
  paintPart(canvas,
            {{{{292.0f, 232.0f}, {0.3f, 1.0f}, 10.0f, 8.5f}}, 0.10f, 8.0f, 6.0f, false, false});
  paintFlat(canvas, Ellipse{{295.0f, 236.0f}, {1.0f, 0.0f}, 2.6f, 2.6f}, 0.95f, 1.0f);
  paintPart(canvas,
            {{{{337.0f, 206.0f}, {1.0f, -0.6f}, 6.0f, 4.5f}}, 0.42f, 4.0f, 6.0f, false, false});
  const Vec2 muzzle{330.0f, 196.0f};
  paintFlat(canvas, Segment{muzzle, {372.0f, 214.0f}, 0.6f}, 0.9f, 0.8f);
  paintFlat(canvas, Segment{muzzle, {376.0f, 196.0f}, 0.6f}, 0.9f, 0.8f);
  paintFlat(canvas, Segment{muzzle, {370.0f, 178.0f}, 0.6f}, 0.9f, 0.8f);

  // Resample onto the field by nearest design pixel, so any field size
  // shows the whole picture.
  const int xRes = field.xRes();
  const int yRes = field.yRes();
  for (int y = 0; y < yRes; y++) {
    for (int x = 0; x < xRes; x++) {
      const int cx = x * bunnySize / xRes;
      const int cy = y * bunnySize / yRes;
      field(x, y) = std::clamp(canvas.value[cx + cy * bunnySize], 0.0f, 1.0f);
    }
  }
}
