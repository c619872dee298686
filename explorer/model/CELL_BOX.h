// CELL_BOX: a box of cells of a field, as the model reports what a stroke
// changed and the views' pyramids what they made again.
#ifndef CELL_BOX_H
#define CELL_BOX_H

// A box of cells [x0, x1) x [y0, y1); empty when x1 <= x0 or y1 <= y0.
struct CELL_BOX {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  // The smallest box holding both.
  CELL_BOX joined(const CELL_BOX& other) const;
  CELL_BOX intersected(const CELL_BOX& other) const;
};

#endif
