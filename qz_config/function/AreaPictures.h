#pragma once
// The two pictures of the area dialog, drawn by our own code: the scan fan seen from the front
// with its pivot at the top, the 0 degree line pointing right and an arrow counting clockwise;
// a green middle sector, a yellow one on each side and a red one outside each yellow; the tool
// coming in from the left; the limits drawn on below the fan, each ending above its edit (at
// the x positions given, in row order 2b, 1b, object angle, 1a, 2a).
#include <QPixmap>
#include <array>

QPixmap DrawAreaPicture(bool centreLine, const std::array<int, 5>& editCentres, int width, int height);
