/*
 * Implements the ComboBox window class on QComboBox. NewCombo builds the widget and turns its
 * signals into CBN notifications, and ComboDefProc answers the CB messages. Item strings and
 * per-item data live in h->items and h->itemData, kept index-aligned with the combo's own list,
 * and counts and bounds checks use those vectors. ComboDefProc returns true once it has set
 * *result and false for messages it leaves alone, including WM_PAINT after it sets the colours.
 */
#include "platform/framework/winapi/StandardClasses.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

#include <cstring>

namespace qvpn {

namespace {

QComboBox* ComboOf(HWND h) {
    return dynamic_cast<QComboBox*>(h->client.data());
}

QWidget* NewCombo(HWND h, QWidget* parent) {
    auto* w = new Host<QComboBox>(h, false, parent);
    // The low two style bits choose the kind; drop-down and simple styles get an editable line
    // edit, others a fixed list.
    DWORD type = h->style & 3;
    w->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
    w->setInsertPolicy(QComboBox::NoInsert);
    w->setMaxVisibleItems(30);
    if (w->lineEdit())
        w->lineEdit()->setMouseTracking(true);
    // Each lambda captures h and tests IsLive before touching it or notifying the parent.
    QObject::connect(w, &QComboBox::activated, w, [h](int) {
        if (IsLive(h))
            NotifyParent(h, CBN_SELCHANGE);
    });
    QObject::connect(w, &QComboBox::currentTextChanged, w, [h](const QString& text) {
        if (IsLive(h))
            h->text = FromQString(text);
    });
    if (w->lineEdit())
        QObject::connect(w->lineEdit(), &QLineEdit::textEdited, w, [h] {
            if (IsLive(h))
                NotifyParent(h, CBN_EDITCHANGE);
        });
    return w;
}

// Copies the item with its NUL when the caller gave a buffer; with lParam zero it only reports the
// length, which excludes the NUL.
int CopyItem(const CString& item, LPARAM buffer) {
    if (buffer)
        std::memcpy(reinterpret_cast<char*>(buffer), item.GetString(),
                    static_cast<size_t>(item.GetLength()) + 1);
    return item.GetLength();
}

bool ComboDefProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    QComboBox* combo = ComboOf(h);
    *result = 0;
    if (!combo)
        return false;
    int count = static_cast<int>(h->items.size());
    int index = static_cast<int>(static_cast<intptr_t>(wParam));
    switch (message) {
    case WM_CREATE:
        // The template height includes the drop-down list; the box itself is one line high.
        combo->resize(combo->width(), combo->sizeHint().height());
        return true;
    case WM_PAINT:
        ApplyCtlColors(h, WM_CTLCOLOREDIT, QPalette::Base);
        return false;
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        CString text(reinterpret_cast<LPCSTR>(lParam));
        // CB_ADDSTRING always appends, and CB_INSERTSTRING with a negative index appends too. With
        // 3 items, inserting at 5 returns CB_ERR below, while inserting at 1 shifts the old items
        // 1 and 2 up by one.
        int at = message == CB_ADDSTRING || index < 0 || index > count ? count : index;
        if (message == CB_INSERTSTRING && index > count) {
            *result = CB_ERR;
            return true;
        }
        h->items.insert(h->items.begin() + at, text);
        h->itemData.insert(h->itemData.begin() + at, 0);
        // Blocking signals keeps currentTextChanged from overwriting h->text while the item is
        // inserted.
        QSignalBlocker block(combo);
        CString keep = h->text;
        combo->insertItem(at, ToQString(text.GetString(), text.GetLength()));
        // Inserting the first item into an empty editable combo leaves QComboBox with item 0
        // selected; this clears that selection and restores the edit text saved in keep.
        if (combo->isEditable() && count == 0 && combo->currentIndex() == 0) {
            combo->setCurrentIndex(-1);
            combo->setEditText(ToQString(keep.GetString(), keep.GetLength()));
        }
        *result = at;
        return true;
    }
    case CB_DELETESTRING:
        if (index < 0 || index >= count) {
            *result = CB_ERR;
            return true;
        }
        // The item leaves both vectors and the widget, and the result is the count that remains.
        h->items.erase(h->items.begin() + index);
        h->itemData.erase(h->itemData.begin() + index);
        combo->removeItem(index);
        *result = count - 1;
        return true;
    case CB_RESETCONTENT:
        h->items.clear();
        h->itemData.clear();
        combo->clear();
        return true;
    case CB_GETCOUNT:
        *result = count;
        return true;
    case CB_GETCURSEL:
        *result =
            combo->currentIndex() >= 0 && combo->currentIndex() < count ? combo->currentIndex() : CB_ERR;
        return true;
    case CB_SETCURSEL:
        // An out-of-range index, including -1, clears the selection and any edit text and still
        // returns CB_ERR.
        if (index < 0 || index >= count) {
            combo->setCurrentIndex(-1);
            if (combo->isEditable())
                combo->setEditText(QString());
            *result = CB_ERR;
            return true;
        }
        combo->setCurrentIndex(index);
        *result = index;
        return true;
    case CB_GETLBTEXT:
        *result =
            index >= 0 && index < count ? CopyItem(h->items[static_cast<size_t>(index)], lParam) : CB_ERR;
        return true;
    case CB_GETLBTEXTLEN:
        *result = index >= 0 && index < count ? h->items[static_cast<size_t>(index)].GetLength() : CB_ERR;
        return true;
    case CB_FINDSTRINGEXACT:
    case CB_FINDSTRING: {
        *result = CB_ERR;
        auto* text = reinterpret_cast<LPCSTR>(lParam);
        // The search starts after wParam and wraps: with 4 items and index 2 it checks 3, 0, 1, 2,
        // while a negative index scans from 0. CB_FINDSTRING matches a case-insensitive prefix,
        // and CB_FINDSTRINGEXACT matches the whole item.
        for (int k = 0; k < count && text; ++k) {
            int i = (index + 1 + k) % count;
            if (index < 0)
                i = k;
            const CString& item = h->items[static_cast<size_t>(i)];
            bool match =
                message == CB_FINDSTRINGEXACT
                    ? item.CompareNoCase(text) == 0
                    : CString(item).Left(static_cast<int>(std::strlen(text))).CompareNoCase(text) == 0;
            if (match) {
                *result = i;
                break;
            }
        }
        return true;
    }
    case CB_SETITEMDATA:
        if (index < 0 || index >= count) {
            *result = CB_ERR;
            return true;
        }
        h->itemData[static_cast<size_t>(index)] = lParam;
        return true;
    case CB_GETITEMDATA:
        *result = index >= 0 && index < count ? h->itemData[static_cast<size_t>(index)] : CB_ERR;
        return true;
    case CB_SHOWDROPDOWN:
        if (wParam)
            combo->showPopup();
        else
            combo->hidePopup();
        *result = TRUE;
        return true;
    case CB_GETDROPPEDSTATE:
        *result = combo->view() && combo->view()->isVisible();
        return true;
    case CB_LIMITTEXT:
        // A zero limit maps to 32767 characters.
        if (combo->lineEdit())
            combo->lineEdit()->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
        *result = TRUE;
        return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Qt's own focus handling runs first, and the notification follows only if the window is
        // still live after it.
        RunQtDefault(h, message);
        if (IsLive(h))
            NotifyParent(h, message == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
        return true;
    default:
        return false;
    }
}

} // namespace

const WndClass kComboBoxClass{"ComboBox", &NewCombo, &ComboDefProc, true};

} // namespace qvpn
