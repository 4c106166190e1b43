#pragma once
// The program's own pictures (drawn at build time by pictures/make_pictures).
#include <QPixmap>

QPixmap ProgramIconPicture();  // the program icon, 128 x 128
QPixmap BackgroundPicture();   // the main window's background, transparent around the drawing
