#pragma once
// A program's resources as data: dialog templates, bitmaps, icons and strings, looked up by
// number or by case-insensitive name, as a module's resources are on Windows. Each program (and
// each test) adds the resource sets it is built with.

#include "platform/framework/winapi/WinUser.h"

#include <cstddef>
#include <string>

namespace qvpn {

// The bytes of a file compiled into the program (BMP, PNG or ICO).
struct EmbeddedFile {
    const unsigned char* data;
    size_t size;
};

struct ImageResource {
    UINT id;          // 0 when the image is known by name only
    const char* name; // nullptr when known by number only
    EmbeddedFile file;
};

struct StringResource {
    UINT id;
    const char* text; // UTF-8
};

// One control of a dialog template; positions and sizes in dialog units.
struct DialogItemTemplate {
    const char* className; // "Button", "Static", "Edit", "ComboBox", "msctls_progress32"
    const char* text;      // UTF-8; "#163" names image resource 163 (SS_BITMAP, SS_ICON)
    int id;
    short x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
};

struct DialogTemplate {
    UINT id;
    const char* caption; // UTF-8
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    const char* faceName; // UTF-8
    WORD pointSize;
    const DialogItemTemplate* items;
    size_t itemCount;
};

struct ResourceSet {
    const DialogTemplate* dialogs;
    size_t dialogCount;
    const ImageResource* bitmaps;
    size_t bitmapCount;
    const ImageResource* icons;
    size_t iconCount;
    const StringResource* strings;
    size_t stringCount;
};

// Adds a set to the ones searched (first added, first searched); adding one twice is harmless.
void AddResourceSet(const ResourceSet* set);
void RemoveResourceSet(const ResourceSet* set);

const DialogTemplate* FindDialogTemplate(UINT id);
// By number (IS_INTRESOURCE) or name; nullptr when absent.
const ImageResource* FindBitmapResource(LPCSTR name);
const ImageResource* FindIconResource(LPCSTR name);
// UTF-8 text of a string resource, or nullptr.
const char* FindStringResource(UINT id);

} // namespace qvpn
