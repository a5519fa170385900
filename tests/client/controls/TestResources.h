#pragma once
// Synthetic artwork for the control tests: every bitmap a single known colour (or known colours
// per frame), so that a painted pixel tells which bitmap or frame was drawn where.

#include "platform/framework/Afx.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <vector>

namespace qvpn::test {

// The colour of each of the 14 skin bitmaps, in their index order.
QColor SkinColor(int index);
// A horizontal strip of `frames` frames, frame i filled with colours[i].
QImage Strip(int width, int height, const std::vector<QColor>& colours);
// A bitmap handle holding the image.
HBITMAP BitmapOf(const QImage& image);
// The colour of a screen pixel of a window's client area as painted now.
QColor ClientPixel(HWND hwnd, int x, int y);
// Registers the skin bitmaps and "icon5.ico" (before every other set) and template 9300,
// a plain dialog with a button 10, a group box 11, an edit 12 and 13, and a label 14.
void AddTestResources();
// Processes events until `done` holds (or three seconds pass); the final answer of `done`.
bool WaitUntil(const std::function<bool()>& done);

} // namespace qvpn::test
