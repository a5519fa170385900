// Drawing: fills, copies, shapes, regions, clipping and text boxes, checked by pixels.
#include "platform/framework/Afx.h"
#include "tests/platform/framework/GuiApp.h"

#include <gtest/gtest.h>

namespace {} // namespace
