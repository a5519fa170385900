/*
 * Emulates the Win32 clipboard and global-memory calls on top of QClipboard, serving CF_TEXT data
 * only. GlobalAlloc returns a malloc'd Block header with the payload right after it, and the magic
 * field lets BlockOf reject foreign handles. OpenClipboard and CloseClipboard guard a single
 * process-wide open flag under g_clipMutex, and the data calls require it to be open. Text reaches
 * QClipboard through CallOnGui or OnGui, and the block handed out by GetClipboardData stays owned
 * here until the next read or CloseClipboard.
 */
#include "platform/framework/winapi/Clipboard.h"
#include "platform/framework/winapi/GdiInternal.h"
#include "platform/framework/winapi/WndCore.h"

#include "platform/base/LastError.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t kBlockMagic = 0x474C424B;

struct Block {
    uint32_t magic;
    size_t size;
    // data follows
};

Block* BlockOf(HGLOBAL h) {
    auto* b = static_cast<Block*>(h);
    // A null handle or one without the magic yields null, so every Global call on it fails softly.
    return b && b->magic == kBlockMagic ? b : nullptr;
}

std::mutex g_clipMutex;
bool g_open = false;
HWND g_owner = nullptr;
HGLOBAL g_data = nullptr; // what GetClipboardData handed out, freed when the clipboard closes

// Null when the application is not a QGuiApplication, so every caller then sees an empty
// clipboard.
QClipboard* Board() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    // One byte past the requested size keeps the payload NUL-terminated: GlobalAlloc(0, 5) mallocs
    // sizeof(Block) plus 6 bytes and sets data[5] to zero.
    auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + bytes + 1));
    if (!b)
        return nullptr;
    b->magic = kBlockMagic;
    b->size = bytes;
    char* data = reinterpret_cast<char*>(b + 1);
    if (flags & GMEM_ZEROINIT)
        std::memset(data, 0, bytes + 1);
    else
        data[bytes] = '\0';
    return b;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    Block* b = BlockOf(block);
    if (!b)
        return block;
    b->magic = 0;
    std::free(b);
    return nullptr;
}

LPVOID GlobalLock(HGLOBAL block) {
    Block* b = BlockOf(block);
    return b ? static_cast<LPVOID>(b + 1) : nullptr;
}

BOOL GlobalUnlock(HGLOBAL block) {
    return BlockOf(block) ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL block) {
    Block* b = BlockOf(block);
    return b ? b->size : 0;
}

BOOL OpenClipboard(HWND owner) {
    std::lock_guard<std::mutex> lock(g_clipMutex);
    // A second open fails even for the same owner, until CloseClipboard runs.
    if (g_open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    g_open = true;
    g_owner = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    std::lock_guard<std::mutex> lock(g_clipMutex);
    if (!g_open)
        return FALSE;
    g_open = false;
    g_owner = nullptr;
    if (g_data) {
        GlobalFree(g_data);
        g_data = nullptr;
    }
    return TRUE;
}

HWND GetOpenClipboardWindow() {
    std::lock_guard<std::mutex> lock(g_clipMutex);
    return g_open ? g_owner : nullptr;
}

BOOL EmptyClipboard() {
    if (!GetOpenClipboardWindow() && !g_open)
        return FALSE;
    return qvpn::OnGui<BOOL>(FALSE, [] {
        if (QClipboard* board = Board())
            board->clear();
        return TRUE;
    });
}

BOOL IsClipboardFormatAvailable(UINT format) {
    if (format != CF_TEXT && format != CF_UNICODETEXT)
        return FALSE;
    return qvpn::OnGui<BOOL>(FALSE, [] {
        QClipboard* board = Board();
        return board && !board->text().isEmpty() ? TRUE : FALSE;
    });
}

HANDLE GetClipboardData(UINT format) {
    {
        std::lock_guard<std::mutex> lock(g_clipMutex);
        // The lock is released before the GUI call, so g_clipMutex is not held while waiting on
        // the GUI thread.
        if (!g_open || format != CF_TEXT)
            return nullptr;
    }
    QString text;
    bool have = false;
    qvpn::CallOnGui([&] {
        if (QClipboard* board = Board()) {
            text = board->text();
            have = !text.isEmpty();
        }
    });
    if (!have)
        return nullptr;
    // GHND zero-fills, so copying length bytes into a block of length plus one leaves a
    // terminating NUL.
    CString bytes = qvpn::FromQString(text);
    HGLOBAL block = GlobalAlloc(GHND, static_cast<size_t>(bytes.GetLength()) + 1);
    if (!block)
        return nullptr;
    std::memcpy(GlobalLock(block), bytes.GetString(), static_cast<size_t>(bytes.GetLength()));
    std::lock_guard<std::mutex> lock(g_clipMutex);
    // Storing a new block frees the previous one, so a pointer from an earlier GetClipboardData
    // call is invalid after the next call.
    if (g_data)
        GlobalFree(g_data);
    g_data = block;
    return block;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    {
        std::lock_guard<std::mutex> lock(g_clipMutex);
        if (!g_open || format != CF_TEXT || !BlockOf(data))
            return nullptr;
    }
    auto* text = static_cast<const char*>(GlobalLock(data));
    // strnlen stops at the first NUL or at the block size, so the text never runs past the block
    // even when the caller wrote no terminator.
    size_t length = strnlen(text, GlobalSize(data));
    QString q = qvpn::ToQString(text, static_cast<int>(length));
    GlobalFree(data);
    qvpn::CallOnGui([&] {
        if (QClipboard* board = Board())
            board->setText(q);
    });
    return data;
}
