// Definitions of the viewer's globals. They live in this one translation unit
// so that their construction order is the order written here: field takes its
// size from xRes and yRes, which are constant-initialised before any object.
#include "viewer_state.h"

int xRes = 400;
int yRes = 400;
int xScreenRes = 850;
int yScreenRes = 850;
int xMouse = -1;
int yMouse = -1;
int mouseButton = -1;
int mouseState = -1;
int mouseModifiers = -1;
int xField = -1;
int yField = -1;
float zoom = 1.0f;
int drawingField = 0;
bool normalizing = false;
bool drawingGrid = false;
bool drawingValues = false;
bool captureMovie = false;

FIELD_2D field(xRes, yRes);
FIELD_2D_FFT fieldFFT;
FIELD_2D realField;
FIELD_2D imaginaryField;
std::string windowLabel("Field Viewer");
VEC3F eyeCenter(0.5f, 0.5f, 1.0f);
QUICKTIME_MOVIE movie;
