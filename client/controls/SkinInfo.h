/*
 * Declares the skin's counts, the index names of its bitmaps and colours, and the structures that
 * hold its settings and its loaded resources.
 */
#pragma once
// The skin of the client's main window: what it is loaded from (_SKIN_SETTINGS) and what is
// loaded (_SKIN_INFO). CSkinDlg owns every handle held here.

#include "platform/framework/Afx.h"

constexpr int SKIN_BITMAP_COUNT = 14;
constexpr int SKIN_ICON_SETS = 2;
// Each of the two icon sets has three slots, all loaded from the set's one name.
constexpr int SKIN_ICONS_PER_SET = 3;
constexpr int SKIN_FONT_COUNT = 3;
constexpr int SKIN_COLOR_COUNT = 5;

// Indexes of the skin bitmaps.
enum SkinBitmap {
    // The order matches szBitmapName, so each index names the file loaded for it.
    SKIN_CAPTION_LEFT,
    SKIN_CAPTION_CENTER,
    SKIN_CAPTION_RIGHT,
    SKIN_FRAME_LEFT,
    SKIN_FRAME_RIGHT,
    SKIN_FRAME_BOTTOM,
    SKIN_FRAME_LEFT_BOTTOM,
    SKIN_FRAME_RIGHT_BOTTOM,
    SKIN_BUTTON_MIN,
    SKIN_BUTTON_MIN_OVER,
    SKIN_BUTTON_MIN_DOWN,
    SKIN_BUTTON_CLOSE,
    SKIN_BUTTON_CLOSE_OVER,
    SKIN_BUTTON_CLOSE_DOWN,
};

// Indexes of the skin colours.
enum SkinColor {
    // The order matches crColor in _SKIN_SETTINGS and crActive.
    SKIN_COLOR_TRANSPARENT,
    SKIN_COLOR_BACK,
    SKIN_COLOR_TEXT,
    SKIN_COLOR_CAPTION_ACTIVE,
    SKIN_COLOR_CAPTION_INACTIVE,
};

struct _SKIN_SETTINGS {
    char szFaceName[LF_FACESIZE] = "Arial";
    // Point sizes of fonts 0 to 2; font 2 is created bold.
    int nPointSize[SKIN_FONT_COUNT] = {8, 9, 11};
    COLORREF crColor[SKIN_COLOR_COUNT] = {RGB(255, 0, 255), RGB(254, 254, 254), RGB(51, 51, 51), RGB(0, 0, 0),
                                          RGB(178, 178, 178)};
};

struct _SKIN_BITMAP {
    HBITMAP hBitmap = nullptr;
    // Filled by GetObjectA after loading, and left zeroed when loading fails, which gives zero
    // width and height.
    BITMAP bm{};
};

struct _SKIN_INFO {
    HICON hIcon[SKIN_ICON_SETS][SKIN_ICONS_PER_SET] = {};
    // Owned CFont objects, null when absent or when creation failed.
    CFont* pFont[SKIN_FONT_COUNT] = {};
    _SKIN_BITMAP bitmap[SKIN_BITMAP_COUNT];
    COLORREF crActive[SKIN_COLOR_COUNT] = {};
    const char* szBitmapName[SKIN_BITMAP_COUNT] = {
        "caption_left.bmp",      "caption_center.bmp",   "caption_right.bmp",     "frame_left.bmp",
        "frame_right.bmp",       "frame_bottom.bmp",     "frame_left_bottom.bmp", "frame_right_bottom.bmp",
        "button_min.bmp",        "button_min_over.bmp",  "button_min_down.bmp",   "button_close.bmp",
        "button_close_over.bmp", "button_close_down.bmp"};
    // Set 0 is drawn while the window is active and set 1 while it is inactive.
    const char* szIconName[SKIN_ICON_SETS] = {"icon5.ico", "icon5.ico"};
    _SKIN_SETTINGS settings;
};
