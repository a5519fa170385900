#pragma once
// The window's controls as the update engine uses them, so that the run needs no GUI toolkit.

#include "platform/base/WinTypes.h"

// A text progress bar: range written straight into the bar (no repaint), position set with a repaint.
class IUpdateProgressBar {
public:
    virtual ~IUpdateProgressBar() = default;
    virtual bool HasWindow() const = 0;
    virtual void SetRangeFields(int lower, int upper) = 0;
    virtual int SetPos(int pos) = 0;
};

// A static text line.
class IUpdateTextLine {
public:
    virtual ~IUpdateTextLine() = default;
    virtual bool HasWindow() const = 0;
    virtual void SetWindowText(LPCSTR text) = 0;
};

// What the downloader needs of the manager that owns it.
class IDownloadOwner {
public:
    virtual ~IDownloadOwner() = default;
    // Called at the start of every download, before the first byte.
    virtual void BeginFileProgress(LPCSTR localPath, int size) = 0;
    virtual IUpdateProgressBar* FileProgressBar() = 0;
    // A complete download waits at `tempPath`; false keeps the old `localPath` (the owner says why).
    virtual bool AcceptDownload(LPCSTR tempPath, LPCSTR localPath) = 0;
    // True once the run should stop as soon as no file is half done.
    virtual bool CancelRequested() const = 0;
};
