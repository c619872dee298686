// consumer PICTURE.png MOVIE.mov: reads the picture through the installed
// field library, prints its size, the sum of its cells and the magnitude of
// its spectrum at a few frequencies (u, v), and writes the picture as a movie
// of two frames, printing the number of frames recorded.
#include <fieldviewer/FIELD_2D.h>
#include <fieldviewer/FIELD_2D_FFT.h>
#include <fieldviewer/QUICKTIME_MOVIE.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer PICTURE.png MOVIE.mov\n");
    return 2;
  }
  FIELD_2D picture;
  picture.readPNG(argv[1]);
  const int width = picture.xRes();
  const int height = picture.yRes();
  std::printf("size %d %d\n", width, height);
  std::printf("sum %.6f\n", picture.sum());

  // abs() is quadrant-shifted: cell (x, y) holds frequency
  // ((x + width / 2) mod width, (y + height / 2) mod height).
  FIELD_2D_FFT transform(picture);
  FIELD_2D magnitude = transform.abs();
  const int frequencies[][2] = {{0, 0}, {1, 0}, {0, 1}, {2, -1}, {-3, 2}};
  for (const auto& frequency : frequencies) {
    const int x = ((frequency[0] - width / 2) % width + width) % width;
    const int y = ((frequency[1] - height / 2) % height + height) % height;
    std::printf("magnitude %d %d %.6f\n", frequency[0], frequency[1], magnitude(x, y));
  }

  std::vector<unsigned char> rgb(3 * picture.totalCells());
  for (int i = 0; i < picture.totalCells(); i++)
    rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = static_cast<unsigned char>(255.0f * picture[i]);
  QUICKTIME_MOVIE movie;
  for (int frame = 0; frame < 2; frame++) movie.addFrame(rgb.data(), width, height, 3 * width);
  std::printf("frames %d\n", movie.frameCount());
  movie.writeMovie(argv[2]);
  return 0;
}
