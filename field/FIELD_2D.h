// FIELD_2D: a rectangular grid of single-precision cells, xRes() columns by
// yRes() rows, stored row by row (cell (x, y) at flat index x + y * xRes()).
// A value type: copies are deep. Offers element-wise arithmetic against a
// scalar or a field of the same size, whole-field statistics, a checker test
// pattern, and the field's file formats: its own raw doubles, binary PPM, a
// MATLAB text matrix, PNG in and out, and JPEG out.
//
// The public file members print their progress and, on failure, their message
// on standard output and end the process with status 1. The try* entry points
// below do the same work but hand the failure back instead, leaving the field
// as it was; the public members are thin wrappers over them.
#ifndef FIELD_2D_H
#define FIELD_2D_H

#include <cstdio>
#include <string>

class FIELD_2D {
 public:
  FIELD_2D();
  FIELD_2D(const int& xRes, const int& yRes);
  FIELD_2D(const FIELD_2D& m);
  // A field moved from is left empty, 0 by 0 like a default one: start-up
  // hands the transform's large fields on without copying them.
  FIELD_2D(FIELD_2D&& m) noexcept;
  ~FIELD_2D();
  // A field whose cells are left as the allocator gives them, for a writer
  // that sets every one: a big picture's cells are then touched once, by
  // the threads that fill them, instead of being cleared first.
  static FIELD_2D unwiped(int xRes, int yRes);

  // accessors, unchecked: callers keep indices in range
  inline float& operator()(int x, int y) { return _data[x + y * _xRes]; }
  inline const float& operator()(int x, int y) const { return _data[x + y * _xRes]; }
  inline float& operator[](int index) { return _data[index]; }
  inline const float& operator[](int index) const { return _data[index]; }
  int xRes() const { return _xRes; }
  int yRes() const { return _yRes; }
  int totalCells() const { return _totalCells; }
  float* data() { return _data; }
  const float* data() const { return _data; }

  // whole-field members
  void clear();
  void resizeAndWipe(int xRes, int yRes);
  void normalize();
  FIELD_2D& abs();
  float sum();
  void log(float base);
  float min();
  float max();
  void setToCheckerboard(int xChecks, int yChecks);

  // in-place operators
  FIELD_2D& operator=(const float& alpha);
  FIELD_2D& operator*=(const float& alpha);
  FIELD_2D& operator/=(const float& alpha);
  FIELD_2D& operator+=(const float& alpha);
  FIELD_2D& operator-=(const FIELD_2D& input);
  FIELD_2D& operator+=(const FIELD_2D& input);
  FIELD_2D& operator*=(const FIELD_2D& input);
  FIELD_2D& operator/=(const FIELD_2D& input);
  FIELD_2D& operator=(const FIELD_2D& input);
  FIELD_2D& operator=(FIELD_2D&& input) noexcept;

  // raw doubles, PPM and text matrix
  void write(std::string fileName) const;
  void read(std::string fileName);
  void writePPM(std::string fileName);
  void writeMatlab(std::string fileName, std::string variableName) const;

  // PNG and JPEG
  void readPNG(std::string fileName);
  void writePNG(std::string fileName);
  void writeJPG(std::string fileName);

  // Entry points that report failure instead of ending the process. Each
  // returns true on success; on failure it returns false with the lines the
  // public member would print in `message` (newline-terminated) and leaves
  // the field unchanged. They print no progress line of their own.
  bool tryRead(FILE* file, std::string& message);
  bool tryReadPNG(FILE* file, const std::string& fileName, std::string& message);

 private:
  // The PNG decode behind readPNG and tryReadPNG; on success `colorLine`
  // points at the colour-type line readPNG prints.
  bool decodePNG(FILE* file, const std::string& fileName, std::string& message,
                 const char** colorLine);

  // Replaces the cells by `data`, an array new'd for xRes * yRes floats that
  // the field then owns: the last step of every reader, so a failed read
  // never leaves a half-replaced field.
  void adopt(float* data, int xRes, int yRes);

  int _xRes;
  int _yRes;
  int _totalCells;
  float* _data;
};

// free operators; the field operand is left unchanged
FIELD_2D operator*(const FIELD_2D& A, const float alpha);
FIELD_2D operator*(const float alpha, const FIELD_2D& A);
FIELD_2D operator/(const FIELD_2D& A, const float alpha);
FIELD_2D operator+(const FIELD_2D& A, const float alpha);
FIELD_2D operator+(const float alpha, const FIELD_2D& A);
FIELD_2D operator+(const FIELD_2D& A, const FIELD_2D& B);
FIELD_2D operator-(const FIELD_2D& A, const FIELD_2D& B);

#endif
