// The GLUT window of the viewer: glvuWindow creates it, registers every
// callback and runs the event loop. The input callbacks only forward to the
// commands of viewer_commands and ask for a redraw.
#ifndef VIEWER_WINDOW_H
#define VIEWER_WINDOW_H

void glvuWindow();

void glutKeyboard(unsigned char key, int x, int y);
void glutSpecial(int key, int x, int y);
void glutMouseClick(int button, int state, int x, int y);
void glutMouseMotion(int x, int y);
void glutPassiveMouseMotion(int x, int y);

#endif
