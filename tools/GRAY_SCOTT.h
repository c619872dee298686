// GRAY_SCOTT: the Gray-Scott reaction-diffusion model on a periodic grid, the
// example simulation that publishes its field live (tools/gray_scott). Two
// chemicals u and v: u + 2v -> 3v, u fed at rate F, v removed at rate F + k,
// each diffusing; one explicit Euler step of unit time on the five-point
// Laplacian per step(). The start is u = 1, v = 0 with a few seeded patches
// off the centre (so the picture is lopsided) and a little noise of a fixed
// seed: every run gives the same frames.
#ifndef GRAY_SCOTT_H
#define GRAY_SCOTT_H

#include "FIELD_2D.h"

struct GRAY_SCOTT_PARAMETERS {
  double feed = 0.035;       // F
  double kill = 0.065;       // k
  double diffusionU = 0.16;  // stable while 4 D < 1
  double diffusionV = 0.08;
};

class GRAY_SCOTT {
 public:
  GRAY_SCOTT(int xRes, int yRes, const GRAY_SCOTT_PARAMETERS& parameters = GRAY_SCOTT_PARAMETERS());

  void step();
  const FIELD_2D& u() const { return _u; }
  const FIELD_2D& v() const { return _v; }

 private:
  GRAY_SCOTT_PARAMETERS _parameters;
  FIELD_2D _u;
  FIELD_2D _v;
  FIELD_2D _nextU;
  FIELD_2D _nextV;
};

#endif
