// bench_explorer_loop W H forward|inverse|play [FILE...]: the least a frame of the explorer
// can cost when its picture or its filter changes on every frame. A window of
// the explorer's default size (1250 x 760) with its two panes; every frame
//   forward  runs one FFTW real-to-complex transform of the W x H picture and
//            uploads both panes' W x H RGB textures (a painted picture: the
//            picture and its spectrum change),
//   inverse  restores the W x H half spectrum into the input of FFTW's
//            complex-to-real inverse (which overwrites its input), runs it and
//            uploads one pane's texture (a filter change: the filtered field),
//   play     reads the next FILE (in turn, going round; W x H fields) with the
//            field library's reader on the drawing thread, copies it into the
//            transform's input, runs the forward transform and uploads both
//            panes (a stack played: a new picture and its spectrum),
// then draws both panes and swaps. The plans are FFTW_ESTIMATE with one
// thread per core, as the explorer plans them. Runs until ended (the swap
// counter ends it after the frames it times).
#include <GL/glut.h>
#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FIELD_FILE.h"
#include "SCIENTIFIC_FORMATS.h"
#include "bench_inputs.h"

namespace {

const int kWindowWidth = 1250;
const int kWindowHeight = 760;
const int kPanel = 330;

int width = 0;
int height = 0;
bool inverse = false;
std::vector<std::string> playFiles;  // play: the frames read in turn
size_t nextFile = 0;
double* cells = nullptr;
fftw_complex* half = nullptr;
fftw_complex* saved = nullptr;
fftw_plan plan = nullptr;
GLuint textures[2] = {0, 0};
std::vector<unsigned char> rgb[2];

void upload(int pane) {
  glBindTexture(GL_TEXTURE_2D, textures[pane]);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE,
                  rgb[pane].data());
}

void drawPane(int pane) {
  const int paneWidth = (kWindowWidth - kPanel) / 2;
  const double side = std::min(paneWidth, kWindowHeight);
  const double left = kPanel + pane * paneWidth + (paneWidth - side) / 2;
  const double top = (kWindowHeight - side) / 2;
  glBindTexture(GL_TEXTURE_2D, textures[pane]);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2d(left, top + side);
  glTexCoord2f(1, 0);
  glVertex2d(left + side, top + side);
  glTexCoord2f(1, 1);
  glVertex2d(left + side, top);
  glTexCoord2f(0, 1);
  glVertex2d(left, top);
  glEnd();
}

void display() {
  const size_t halfBytes = sizeof(fftw_complex) * static_cast<size_t>(width / 2 + 1) * height;
  if (!playFiles.empty()) {
    LOADED_FIELD frame;
    std::string error;
    if (!readFieldFile(playFiles[nextFile], frame, error) || frame.cells.xRes() != width ||
        frame.cells.yRes() != height) {
      std::fprintf(stderr, "bench_explorer_loop:%s\n", error.c_str());
      std::exit(1);
    }
    nextFile = (nextFile + 1) % playFiles.size();
    const long long count = static_cast<long long>(width) * height;
    for (long long i = 0; i < count; i++) {
      cells[i] = frame.cells[i];
    }
    fftw_execute(plan);
    upload(0);
    upload(1);
  } else if (inverse) {
    std::memcpy(half, saved, halfBytes);
    fftw_execute(plan);
    upload(0);
  } else {
    fftw_execute(plan);
    upload(0);
    upload(1);
  }
  glViewport(0, 0, kWindowWidth, kWindowHeight);
  glClearColor(0.12f, 0.12f, 0.12f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWindowWidth, kWindowHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  drawPane(0);
  drawPane(1);
  glDisable(GL_TEXTURE_2D);
  glutSwapBuffers();
  glutPostRedisplay();
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  const bool play = argc > 4 && std::strcmp(argv[3], "play") == 0;
  if (!play && (argc != 4 ||
                (std::strcmp(argv[3], "forward") != 0 && std::strcmp(argv[3], "inverse") != 0))) {
    std::fprintf(stderr, "usage: bench_explorer_loop W H forward|inverse|play FILE...\n");
    return 1;
  }
  if (play) {
    addScientificFormats();
    playFiles.assign(argv + 4, argv + argc);
  }
  width = std::atoi(argv[1]);
  height = std::atoi(argv[2]);
  inverse = std::strcmp(argv[3], "inverse") == 0;
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "bench_explorer_loop: W and H must be positive\n");
    return 1;
  }
  const long long count = static_cast<long long>(width) * height;
  const long long halfCount = static_cast<long long>(width / 2 + 1) * height;
  cells = fftw_alloc_real(static_cast<size_t>(count));
  half = fftw_alloc_complex(static_cast<size_t>(halfCount));
  saved = fftw_alloc_complex(static_cast<size_t>(halfCount));
  const FIELD_2D field = bench::patternField(width, height);
  for (long long i = 0; i < count; i++) {
    cells[i] = field[i];
  }
  fftw_init_threads();
  fftw_plan_with_nthreads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  fftw_plan r2c = fftw_plan_dft_r2c_2d(height, width, cells, half, FFTW_ESTIMATE);
  fftw_execute(r2c);
  std::memcpy(saved, half, sizeof(fftw_complex) * static_cast<size_t>(halfCount));
  if (inverse) {
    fftw_destroy_plan(r2c);
    plan = fftw_plan_dft_c2r_2d(height, width, half, cells, FFTW_ESTIMATE);
  } else {
    plan = r2c;
  }
  for (int pane = 0; pane < 2; pane++) {
    rgb[pane].resize(static_cast<size_t>(count) * 3);
    for (long long i = 0; i < count; i++) {
      const unsigned char grey = static_cast<unsigned char>(255 * field[i]);
      rgb[pane][3 * i] = grey;
      rgb[pane][3 * i + 1] = static_cast<unsigned char>(pane * 128);
      rgb[pane][3 * i + 2] = static_cast<unsigned char>(255 - grey);
    }
  }

  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
  glutInitWindowSize(kWindowWidth, kWindowHeight);
  glutCreateWindow("bare explorer loop");
  glGenTextures(2, textures);
  for (int pane = 0; pane < 2; pane++) {
    glBindTexture(GL_TEXTURE_2D, textures[pane]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 rgb[pane].data());
  }
  glutDisplayFunc(display);
  glutMainLoop();
  return 0;
}
