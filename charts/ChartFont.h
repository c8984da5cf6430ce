#pragma once

#include <QFont>

// The pictures' font: the window's Ming typeface (the shelf tags' families), at a size in
// pixels of the picture.
QFont chartFont(double pixels, bool bold = false);
