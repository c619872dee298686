#include "explorer_window.h"

#include <cstdio>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include "imgui.h"
#include "imgui_impl_glut.h"
#include "imgui_impl_opengl2.h"

#include "EXPLORER_COMMANDS.h"
#include "POINTER_COMMANDS.h"
#include "SESSION_KEYS.h"
#include "SESSION_START.h"
#include "SESSION_VIEWS.h"
#include "FILE_SUMMARY.h"
#include "MODEL_LOADING.h"
#include "SESSION_CLOCK.h"
#include "STACK_COMMANDS.h"
#include "explorer_display.h"
#include "explorer_panel.h"
#include "spectrogram_overlay.h"
#include "VOLUME_SESSION.h"

namespace {

EXPLORER_SESSION* session = nullptr;
// the window's own camera, size, panel and pointer over the session
EXPLORER_VIEWER viewer;
// The picture loading on its thread, until the window has taken the model.
BACKGROUND_LOAD* loading = nullptr;
const unsigned kSizeCheckMilliseconds = 100;
// how often the loading is looked at, and how often its progress is drawn
const unsigned kLoadCheckMilliseconds = 5;
const int kChecksAProgressFrame = 4;
// the loaded picture's first frame is drawn: the ready line follows it
bool announceAfterFrame = false;
// the display looked for before GLUT connects, kept until its window exists
Display* displayProbe = nullptr;
// frames still to draw after the window's size changed
int framesToSettle = 0;

// What the mouse is doing between press and release.
enum class DRAG { NONE, PAN, ZOOM, PAINT, STOP_STROKE, PASS_STROKE };
DRAG drag = DRAG::NONE;
int dragX = 0;
int dragY = 0;

// A button pressed while the picture loaded and not let go since: the drag
// it began goes on once the model is the window's.
struct HELD_BUTTON {
  bool held = false;
  int button = 0;
  int x = 0;
  int y = 0;
  int modifiers = 0;
};
HELD_BUTTON heldWhileLoading;

void pressButton(int button, int x, int y, int modifiers);

// The line that says the window is ready for keys.
void announce() {
  std::printf(" Field Explorer: %s (press ? for the keys)\n", session->model.fileName().c_str());
  std::fflush(stdout);
}

// Ends the process while the loading thread may still run: no destructor
// of what it uses may run under it.
[[noreturn]] void quitWhileLoading(int status) {
  std::fflush(stdout);
  std::_Exit(status);
}

// True while the model is the loading thread's. Once it has finished, the
// window takes the model (or ends, with the message, when the file could not
// be read) and says so; the ready line comes once its first frame is drawn.
bool stillLoading() {
  if (loading == nullptr) {
    return false;
  }
  if (!loading->finished()) {
    return true;
  }
  loading->join();
  if (!loading->succeeded()) {
    std::printf("%s\n", loading->error().c_str());
    quitWhileLoading(1);
  }
  loading = nullptr;
  std::printf("%s\n", describeRead(session->model.fileName(), session->model).c_str());
  std::fflush(stdout);
  announceAfterFrame = true;
  if (heldWhileLoading.held) {
    const HELD_BUTTON& held = heldWhileLoading;
    pressButton(held.button, held.x, held.y, held.modifiers);
  }
  return false;
}

// Closing the window while the picture loads ends the process at once,
// before GLUT's exit would take apart what the loading uses.
void glutClose() {
  if (loading != nullptr) {
    quitWhileLoading(0);
  }
}

// Redraws the progress a few times a second while the picture loads, and
// at once when it has loaded: each tick waits for the loading a few
// milliseconds (the window's input is handled between ticks).
void glutProgressTick(int) {
  static int checks = 0;
  if (loading != nullptr) {
    const bool finished = loading->waitFinished(std::chrono::milliseconds(kLoadCheckMilliseconds));
    if (finished || ++checks % kChecksAProgressFrame == 0) {
      glutPostRedisplay();
    }
    if (!finished) {
      glutTimerFunc(0, glutProgressTick, 0);
    }
  }
}

// A frame of the window with only the loading's progress in it.
void drawProgress(const std::string& what, double fraction, double seconds) {
  ImGui_ImplOpenGL2_NewFrame();
  ImGui_ImplGLUT_NewFrame();
  const ImVec2 size(std::min(480.0f, viewer.windowWidth * 0.8f), 0);
  ImGui::SetNextWindowPos(ImVec2(viewer.windowWidth * 0.5f, viewer.windowHeight * 0.5f),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size);
  ImGui::Begin("Loading", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings);
  ImGui::TextWrapped("%s", what.c_str());
  char elapsed[32];
  std::snprintf(elapsed, sizeof(elapsed), "%.1f s", seconds);
  ImGui::ProgressBar(static_cast<float>(fraction), ImVec2(-1, 0), elapsed);
  ImGui::End();
  ImGui::Render();
  glViewport(0, 0, viewer.windowWidth, viewer.windowHeight);
  glClearColor(0.12f, 0.12f, 0.12f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  glutSwapBuffers();
}

void finish() {
  // the stack's readers stop before the statics they read with go
  session->stack.reset();
  releasePaneTextures();
  ImGui_ImplOpenGL2_Shutdown();
  ImGui_ImplGLUT_Shutdown();
  ImGui::DestroyContext();
  std::fflush(stdout);
  std::exit(0);
}

// The back buffer just drawn, handed to the recorder when a frame is due.
void recordFrame() {
  if (!session->recorder.frameDue()) {
    return;
  }
  static std::vector<unsigned char> pixels;
  const int w = viewer.windowWidth;
  const int h = viewer.windowHeight;
  pixels.resize(static_cast<size_t>(w) * h * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  // glReadPixels gives the bottom row first
  session->recorder.addFrame(pixels.data() + static_cast<size_t>(h - 1) * 3 * w, w, h,
                             -3 * static_cast<std::ptrdiff_t>(w));
}

// The window's size as the X server has it. GLUT's first reshape, made from
// the size asked for at creation, can come after a resize of the window that
// happened before its first frame, and GLUT then keeps the stale size; the
// panes follow the real one.
bool followWindowSize() {
  // the size Mesa's buffers were last made for
  static int validatedWidth = 0;
  static int validatedHeight = 0;
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  Window root;
  int x, y;
  unsigned int width = 0, height = 0, border, depth;
  if (display == nullptr || drawable == 0 ||
      !XGetGeometry(display, drawable, &root, &x, &y, &width, &height, &border, &depth)) {
    return false;
  }
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  if (w <= 0 || h <= 0 || (w == validatedWidth && h == validatedHeight)) {
    return false;
  }
  // Mesa's software renderer takes the window's size for its buffers after
  // a swap: the frame drawn just after a resize can still have the old size,
  // so the next ones are drawn too.
  framesToSettle = 2;
  validatedWidth = w;
  validatedHeight = h;
  ImGui_ImplGLUT_ReshapeFunc(w, h);
  viewer.windowWidth = w;
  viewer.windowHeight = h;
  return true;
}

// A window made smaller gets no expose, and a resize that GLUT folded into
// its first reshape gets no callback: a check a few times a second redraws
// the window when its size has changed.
void glutSizeCheck(int) {
  if (followWindowSize()) {
    glutPostRedisplay();
  }
  glutTimerFunc(kSizeCheckMilliseconds, glutSizeCheck, 0);
}

// The newest frame of the live stream into the picture, and what became of
// its producer into the console.
void glutLivePoll(int) {
  if (pollLive(*session)) {
    glutPostRedisplay();
  }
  glutTimerFunc(kLivePollMilliseconds, glutLivePoll, 0);
}

// playback's frames, and the spectrogram's profiles made while paused
PLAYBACK_CLOCK playback;

void glutPlayback(int) {
  const PLAYBACK_TICK tick = playback.tick(*session);
  if (tick.frameShown || (tick.profileFilled && session->spectrumView == VIEW::SPECTROGRAM)) {
    glutPostRedisplay();
  }
  glutTimerFunc(tick.waitMilliseconds, glutPlayback, 0);
}

void glutDisplay() {
  followWindowSize();
  if (stillLoading()) {
    const LOAD_STAGE stage = loading->stage();
    drawProgress(describeLoadStage(stage, loading->fileName(), loading->xRes(), loading->yRes()),
                 loadStageFraction(stage), loading->seconds());
    return;
  }
  updatePaneTextures(*session, viewer);
  ImGui_ImplOpenGL2_NewFrame();
  ImGui_ImplGLUT_NewFrame();
  if (viewer.panelShown) {
    buildPanel(*session, viewer);
  }
  drawSpectrogramAxes(*session, viewer);
  ImGui::Render();
  // a change made in the panel shows in this frame's panes; the panel, built
  // before it, shows the new ranges in the next
  if (updatePaneTextures(*session, viewer)) {
    glutPostRedisplay();
  }

  glViewport(0, 0, viewer.windowWidth, viewer.windowHeight);
  glClearColor(0.12f, 0.12f, 0.12f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  drawPanes(*session, viewer);
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  if (session->recorder.recording()) {
    recordFrame();
    // the recording follows the clock, so the window keeps drawing
    glutPostRedisplay();
  } else if (framesToSettle > 0) {
    framesToSettle--;
    glutPostRedisplay();
  }
  glutSwapBuffers();
  if (announceAfterFrame) {
    announceAfterFrame = false;
    announce();
  }
  if (session->quit) {
    finish();
  }
}

void glutReshape(int width, int height) {
  ImGui_ImplGLUT_ReshapeFunc(width, height);
  viewer.windowWidth = width;
  viewer.windowHeight = height;
  glutPostRedisplay();
}

void glutKeyboard(unsigned char key, int x, int y) {
  if (loading != nullptr) {
    if (key == 'q' || key == 27) {
      quitWhileLoading(0);
    }
    return;
  }
  ImGui_ImplGLUT_KeyboardFunc(key, x, y);
  // typing into a panel field goes to the panel only
  if (!ImGui::GetIO().WantTextInput) {
    runKey(*session, viewer, key);
  }
  if (session->quit) {
    finish();
  }
  glutPostRedisplay();
}

void glutKeyboardUp(unsigned char key, int x, int y) {
  ImGui_ImplGLUT_KeyboardUpFunc(key, x, y);
  glutPostRedisplay();
}

void glutSpecial(int key, int x, int y) {
  ImGui_ImplGLUT_SpecialFunc(key, x, y);
  glutPostRedisplay();
}

void glutSpecialUp(int key, int x, int y) {
  ImGui_ImplGLUT_SpecialUpFunc(key, x, y);
  glutPostRedisplay();
}

bool overPanel(int x) {
  return viewer.panelShown && x < kPanelWidth;
}

// Begins what a press of `button` at (x, y) does with these modifier keys.
void pressButton(int button, int x, int y, int modifiers) {
  ImGui_ImplGLUT_MouseFunc(button, GLUT_DOWN, x, y);
  if (!overPanel(x) && !ImGui::GetIO().WantCaptureMouse) {
    dragX = x;
    dragY = y;
    if (button == GLUT_LEFT_BUTTON && (modifiers & GLUT_ACTIVE_SHIFT)) {
      pointAt(*session, viewer, x, y);
      if (viewer.pointerPane == 1) {
        const bool pass = (modifiers & GLUT_ACTIVE_CTRL) != 0;
        drag = pass ? DRAG::PASS_STROKE : DRAG::STOP_STROKE;
        paintMaskAt(*session, viewer, x, y, x, y, pass);
      } else {
        drag = DRAG::PAINT;
        paintAt(*session, viewer, x, y);
      }
    } else if (button == GLUT_LEFT_BUTTON && session->volume &&
               clickVolumeAt(*session, viewer, x, y)) {
      drag = DRAG::NONE;  // a click on a slice moves the other two through it
    } else if (button == GLUT_LEFT_BUTTON) {
      drag = DRAG::PAN;
    } else if (button == GLUT_RIGHT_BUTTON) {
      drag = DRAG::ZOOM;
    }
  }
  pointAt(*session, viewer, x, y);
  glutPostRedisplay();
}

void glutMouseClick(int button, int buttonState, int x, int y) {
  if (loading != nullptr) {
    // kept for when the model is the window's
    heldWhileLoading = {buttonState == GLUT_DOWN, button, x, y, glutGetModifiers()};
    return;
  }
  if (buttonState == GLUT_DOWN) {
    pressButton(button, x, y, glutGetModifiers());
    return;
  }
  ImGui_ImplGLUT_MouseFunc(button, buttonState, x, y);
  drag = DRAG::NONE;
  pointAt(*session, viewer, x, y);
  glutPostRedisplay();
}

void glutMouseMotion(int x, int y) {
  if (loading != nullptr) {
    return;
  }
  ImGui_ImplGLUT_MotionFunc(x, y);
  switch (drag) {
    case DRAG::PAINT:
      paintAt(*session, viewer, x, y);
      break;
    case DRAG::STOP_STROKE:
    case DRAG::PASS_STROKE:
      paintMaskAt(*session, viewer, dragX, dragY, x, y, drag == DRAG::PASS_STROKE);
      break;
    case DRAG::PAN:
      viewer.camera.panX += x - dragX;
      viewer.camera.panY -= y - dragY;
      break;
    case DRAG::ZOOM: {
      // down zooms in, up zooms out, by 1 % a pixel
      const double factor = 1.0 + 0.01 * (y - dragY);
      if (factor > 0.05) {
        viewer.camera.zoom = std::max(0.05, std::min(400.0, viewer.camera.zoom * factor));
        viewer.camera.panX *= factor;
        viewer.camera.panY *= factor;
      }
      break;
    }
    case DRAG::NONE:
      break;
  }
  dragX = x;
  dragY = y;
  pointAt(*session, viewer, x, y);
  glutPostRedisplay();
}

void glutPassiveMotion(int x, int y) {
  if (loading != nullptr) {
    return;
  }
  ImGui_ImplGLUT_MotionFunc(x, y);
  pointAt(*session, viewer, x, y);
  glutPostRedisplay();
}

}  // namespace

namespace {

// Opens the window on the session; given a loading under way, it shows its
// progress until the model is the window's.
int openWindow(const char* programName, BACKGROUND_LOAD* backgroundLoad) {
  loading = backgroundLoad;
  int argc = 1;
  char* argv[] = {const_cast<char*>(programName), nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
  glutInitWindowPosition(0, 0);
  glutInitWindowSize(viewer.windowWidth, viewer.windowHeight);
  glutCreateWindow("Field Explorer");
  if (displayProbe != nullptr) {
    XCloseDisplay(displayProbe);
    displayProbe = nullptr;
  }

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // nothing written beside the user's files
  ImGui::StyleColorsDark();
  ImGui_ImplGLUT_Init();
  ImGui_ImplOpenGL2_Init();

  glutDisplayFunc(glutDisplay);
  glutReshapeFunc(glutReshape);
  glutKeyboardFunc(glutKeyboard);
  glutKeyboardUpFunc(glutKeyboardUp);
  glutSpecialFunc(glutSpecial);
  glutSpecialUpFunc(glutSpecialUp);
  glutMouseFunc(glutMouseClick);
  glutMotionFunc(glutMouseMotion);
  glutPassiveMotionFunc(glutPassiveMotion);
  glutTimerFunc(kSizeCheckMilliseconds, glutSizeCheck, 0);
  glutCloseFunc(glutClose);
  if (session->live.active()) {
    glutTimerFunc(kLivePollMilliseconds, glutLivePoll, 0);
  }
  glutTimerFunc(0, glutPlayback, 0);
  if (loading != nullptr) {
    glutTimerFunc(kLoadCheckMilliseconds, glutProgressTick, 0);
  } else {
    announce();
  }
  glutMainLoop();
  return 0;
}

// Whether a window can be opened: without a display the file is read
// first, so that its messages come before the window's failure. The
// connection stays open until GLUT's window exists: a server whose last
// client leaves resets (a bare Xvfb), and GLUT's own connection, made in the
// meantime, would fail.
bool displayReachable() {
  displayProbe = XOpenDisplay(nullptr);
  return displayProbe != nullptr;
}

}  // namespace

int runExplorerWindow(const EXPLORER_OPTIONS& options, const char* programName) {
  // static: a stack's readers are stopped at exit before the formats go
  static EXPLORER_SESSION explorerSession;
  session = &explorerSession;
  std::string file;
  if (!startSession(*session, options, programName, true, file)) {
    return 1;
  }
  if (!file.empty()) {
    // the loading begins at once, while the display is looked for; the
    // window opens at once and shows its progress
    BACKGROUND_LOAD loading(session->model, file, options, [] { updatePaneViews(*session); });
    if (displayReachable()) {
      return openWindow(programName, &loading);
    }
    // no display: the file's own messages, then the window fails below
    loading.join();
    if (!loading.succeeded()) {
      std::printf("%s\n", loading.error().c_str());
      std::fflush(stdout);
      return 1;
    }
  }
  if (!finishSessionStart(*session, options)) {
    return 1;
  }
  // a stack's or a live stream's window, or no display: the window fails to
  // open as it would have, after the file's own messages
  return openWindow(programName, nullptr);
}
