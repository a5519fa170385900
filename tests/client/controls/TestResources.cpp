/*
 * Builds synthetic resources for the control tests and registers them with the resource lookup.
 * Each image is encoded into bytes kept in a deque for the life of the process. The EmbeddedFile,
 * ImageResource and ResourceSet entries handed to AddResourceSet point into those deques, and a
 * deque keeps its existing elements in place on push_back, so earlier pointers stay valid as more
 * are added. AddTestResources registers template 9300 and the skin images, so it runs before a
 * test creates that dialog. BitmapOf adds one set per call under a mutex and loads the new bitmap
 * by its number.
 */
#include "tests/client/controls/TestResources.h"

#include "client/res/ClientResources.h"
#include "platform/framework/QtBridge.h"
#include "tests/support/GuiApp.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>

#include <deque>
#include <mutex>

namespace qvpn::test {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Template 9300's children: class, text, id, position and size in dialog units, styles. Button 15
// carries WS_DISABLED so that a test can attach to a control that starts disabled.
const DialogItemTemplate kItems[] = {
    {"Button", "", 10, 7, 7, 50, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {"Button", "연결 상태 정보", 11, 7, 30, 150, 48, kChild | BS_GROUPBOX, 0},
    {"Edit", "", 12, 7, 85, 100, 14, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0},
    {"Edit", "", 13, 7, 102, 100, 14, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, 0},
    {"Static", "", 14, 120, 85, 90, 30, kChild | SS_LEFT, 0},
    {"Button", "", 15, 160, 7, 50, 14, kChild | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
const DialogTemplate kDialogs[] = {
    {9300, "컨트롤", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0,
     220, 130, "MS Shell Dlg", 9, kItems, std::size(kItems)},
};

// Parallel to kSkinSizes and to SkinColor: entry i is registered at size kSkinSizes[i] and filled
// with SkinColor(i), so one index links a name, a size and a colour.
const char* const kSkinNames[] = {"CAPTION_LEFT.BMP",      "CAPTION_CENTER.BMP",     "CAPTION_RIGHT.BMP",
                                  "FRAME_LEFT.BMP",        "FRAME_RIGHT.BMP",        "FRAME_BOTTOM.BMP",
                                  "FRAME_LEFT_BOTTOM.BMP", "FRAME_RIGHT_BOTTOM.BMP", "BUTTON_MIN.BMP",
                                  "BUTTON_MIN_OVER.BMP",   "BUTTON_MIN_DOWN.BMP",    "BUTTON_CLOSE.BMP",
                                  "BUTTON_CLOSE_OVER.BMP", "BUTTON_CLOSE_DOWN.BMP"};
const QSize kSkinSizes[] = {{10, 40}, {1, 40},  {10, 40}, {10, 1},  {10, 1},  {1, 17},  {16, 17},
                            {16, 17}, {26, 18}, {26, 18}, {26, 18}, {26, 18}, {26, 18}, {26, 18}};

// Guards the id counter and the three deques in BitmapOf.
std::mutex g_mutex;
std::deque<QByteArray>& Storage() {
    static std::deque<QByteArray> storage;
    return storage;
}
std::deque<ImageResource>& Images() {
    static std::deque<ImageResource> images;
    return images;
}
std::deque<ResourceSet>& Sets() {
    static std::deque<ResourceSet> sets;
    return sets;
}

// Encodes the image in the given format and keeps the bytes until exit. The returned view points
// at the stored copy, which outlives this call, and not at the local array.
EmbeddedFile Keep(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    Storage().push_back(bytes);
    const QByteArray& kept = Storage().back();
    return EmbeddedFile{reinterpret_cast<const unsigned char*>(kept.constData()),
                        static_cast<size_t>(kept.size())};
}

QImage Filled(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

QColor SkinColor(int index) {
    static const QColor colours[] = {{200, 0, 0},     {0, 200, 0},    {0, 0, 200},  {200, 200, 0},
                                     {0, 200, 200},   {200, 0, 200},  {120, 0, 0},  {0, 120, 0},
                                     {20, 20, 20},    {40, 40, 40},   {60, 60, 60}, {80, 80, 80},
                                     {100, 100, 100}, {140, 140, 140}};
    // There is no range check here: index must be 0 to 13, in the order of kSkinNames.
    return colours[index];
}

QImage Strip(int width, int height, const std::vector<QColor>& colours) {
    QImage image(width, height, QImage::Format_RGB32);
    // Frame width is the image width divided by the colour count, rounded down. For example, 360
    // wide with three colours gives frames at 0, 120 and 240, each 120 wide.
    int frame = width / static_cast<int>(colours.size());
    QPainter p(&image);
    for (size_t i = 0; i < colours.size(); ++i)
        p.fillRect(static_cast<int>(i) * frame, 0, frame, height, colours[i]);
    return image;
}

HBITMAP BitmapOf(const QImage& image) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Ids start at 40000 and only grow, so each call registers its image under a number that no
    // earlier call used.
    static UINT nextId = 40000;
    UINT id = nextId++;
    Images().push_back(ImageResource{id, nullptr, Keep(image, "BMP")});
    // A set holding just this one image. It is registered before the load so that LoadBitmapA can
    // find the number.
    Sets().push_back(ResourceSet{nullptr, 0, &Images().back(), 1, nullptr, 0, nullptr, 0});
    AddResourceSet(&Sets().back());
    return ::LoadBitmapA(nullptr, MAKEINTRESOURCEA(id));
}

QColor ClientPixel(HWND hwnd, int x, int y) {
    // Renders the client widget afresh into a pixmap, so the answer reflects its current state and
    // not the last screen update.
    return ClientWidget(hwnd)->grab().toImage().pixelColor(x, y);
}

void AddTestResources() {
    GuiApp();
    // Built once per process on the first call; later calls reuse the same set and only register
    // it again.
    static const ResourceSet* skin = [] {
        static ImageResource bitmaps[std::size(kSkinNames)];
        for (size_t i = 0; i < std::size(kSkinNames); ++i)
            bitmaps[i] = ImageResource{0, kSkinNames[i],
                                       Keep(Filled(kSkinSizes[i], SkinColor(static_cast<int>(i))), "BMP")};
        // The icon is stored as PNG, while the skin bitmaps are BMP.
        static ImageResource icons[] = {{0, "ICON5.ICO", Keep(Filled({32, 32}, QColor(255, 128, 0)), "PNG")}};
        static ResourceSet set{kDialogs, std::size(kDialogs), bitmaps, std::size(bitmaps), icons, 1, nullptr,
                               0};
        return &set;
    }();
    // The skin set is registered before ClientResources.
    AddResourceSet(skin);
    AddResourceSet(&ClientResources());
}

bool WaitUntil(const std::function<bool()>& done) {
    // Three seconds, in milliseconds.
    return PumpUntil(done, 3000);
}

} // namespace qvpn::test
