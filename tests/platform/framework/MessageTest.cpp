// Messages: posting across threads, sending, timers, reflection and pre-translation.
#include "platform/framework/Afx.h"
#include "tests/platform/framework/GuiApp.h"

#include <gtest/gtest.h>

namespace {} // namespace
