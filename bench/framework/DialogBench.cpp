// Creates, lays out and paints the main window's dialog (template 102 with its controls) through
// the framework, and the same widgets laid out directly in Qt, in one run; reports both.
#include "client/res/ClientResources.h"
#include "platform/framework/classes/Afx.h"
#include "platform/framework/winapi/QtBridge.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace qvpn;

// Runs pending events and then deferred deletions, so nothing queued in one measurement spills its
// cost into the next.
void Settle() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Outside an event loop, widgets deleted later go only when asked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Paints the whole window with its children, as showing it does.
void PaintAll(QWidget* top) {
    // A premultiplied ARGB image of the window's size; render draws the widget and all its
    // children into it.
    QImage image(top->size(), QImage::Format_ARGB32_Premultiplied);
    top->render(&image);
}

// Times the framework path end to end: creating dialog 102 from its template, settling, painting,
// destroying and settling again, in milliseconds.
double Ours() {
    QElapsedTimer t;
    t.start();
    CDialog dialog;
    // Aborting keeps a missing template from producing a timing of no work.
    if (!dialog.Create(102))
        std::abort();
    Settle();
    PaintAll(WindowWidget(dialog.GetSafeHwnd()));
    dialog.DestroyWindow();
    Settle();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The same controls at the same pixel rectangles, made directly.
double Peer() {
    QElapsedTimer t;
    t.start();
    // Only the template is read here: its font gives the dialog base units, and the item
    // rectangles are converted from dialog units to pixels as the framework does.
    const DialogTemplate* tmpl = FindDialogTemplate(102);
    SIZE base = DialogBaseUnits(tmpl->faceName, tmpl->pointSize);
    // Starting at 0,0, `right` and `bottom` are the client width and height.
    RECT client = DialogUnitsToPixels(base, 0, 0, tmpl->cx, tmpl->cy);
    auto* top = new QWidget(nullptr, Qt::Dialog);
    top->setWindowTitle(QStringLiteral("Quorilan VPN"));
    QFont font(QStringLiteral("NanumGothic"));
    font.setPixelSize(12);
    top->setFont(font);
    top->resize(client.right, client.bottom);
    // Built once on the first call, so later rounds do not pay for it. Only the width and height
    // of bitmap 163 are used, and the image itself is a solid fill.
    static QImage banner = [] {
        HBITMAP b = LoadBitmapA(nullptr, MAKEINTRESOURCEA(163));
        BITMAP bm{};
        GetObjectA(b, sizeof bm, &bm);
        QImage img(bm.bmWidth, bm.bmHeight, QImage::Format_RGB32);
        img.fill(Qt::blue);
        // The bitmap handle is released as soon as its size has been read.
        DeleteObject(b);
        return img;
    }();
    for (size_t i = 0; i < tmpl->itemCount; ++i) {
        const DialogItemTemplate& item = tmpl->items[i];
        RECT r = DialogUnitsToPixels(base, item.x, item.y, item.cx, item.cy);
        QRect rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        QString text = QString::fromUtf8(item.text);
        QWidget* w = nullptr;
        std::string cls = item.className;
        // Bitmap statics are tested before the plain Static case. They take the banner's own size
        // instead of the template rectangle.
        if (cls == "Static" && (item.style & SS_TYPEMASK) == SS_BITMAP) {
            auto* label = new QLabel(top);
            label->setPixmap(QPixmap::fromImage(banner));
            rect.setSize(banner.size());
            w = label;
        } else if (cls == "Static") {
            w = new QLabel(text, top);
        } else if (cls == "Edit") {
            auto* edit = new QLineEdit(top);
            if (item.style & ES_PASSWORD)
                edit->setEchoMode(QLineEdit::Password);
            w = edit;
        } else if (cls == "ComboBox") {
            auto* combo = new QComboBox(top);
            combo->setEditable(true);
            // The combo keeps its template width but takes Qt's preferred height.
            rect.setHeight(combo->sizeHint().height());
            w = combo;
        } else if ((item.style & BS_TYPEMASK) == BS_GROUPBOX) {
            w = new QGroupBox(text, top);
        } else {
            w = new QPushButton(text, top);
        }
        w->setGeometry(rect);
    }
    top->show();
    Settle();
    PaintAll(top);
    // Deleting the top widget also deletes every child created with it as parent.
    delete top;
    Settle();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // The middle element after sorting; for 300 values it is index 150, the upper of the two
    // middles.
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    // Offscreen is chosen only when the caller has not set a platform.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The resources must be registered before the first Create(102) can find the template.
    AddResourceSet(&ClientResources());
    int rounds = smoke ? 3 : 300;
    // Warm both paths (fonts, styles, glyph caches) before measuring.
    for (int i = 0; i < 5; ++i) {
        Ours();
        Peer();
    }
    std::vector<double> ours, peer;
    // Ours and peer alternate within each round, so both see the same machine load.
    for (int i = 0; i < rounds; ++i) {
        ours.push_back(Ours());
        peer.push_back(Peer());
    }
    double o = Median(ours), p = Median(peer);
    std::printf("create+layout+paint of dialog 102 (%d rounds, median)\n", rounds);
    // The ratio is ours over peer, for the medians of each.
    std::printf("BENCH dialog_102_create_paint: ours=%.3f ms peer=qt-widgets %.3f ms ratio=%.2f\n", o, p,
                o / p);
    return 0;
}
