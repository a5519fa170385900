#pragma once
// One line of the version file: the split at '|' and the module it gives. Kept apart from the
// manager so that the parser of what the update server sends can be fuzzed on its own.

#include "platform/base/String.h"
#include "updater/engine/ModuleInfo.h"

#include <functional>
#include <vector>

// Sees every token of a split and whether it was kept (the manager's detail lines).
using SplitDetail = std::function<void(const CString& line, const CString& token, bool added)>;

// Appends the non-empty fields of `line` to `fields`; the number appended.
int SplitVersionLine(const CString& line, std::vector<CString>& fields, const SplitDetail& detail = nullptr);

// The module of a line as read (at most 1,023 bytes); false for a comment, a line of one byte or
// less and a line of fewer than two fields.
bool ParseVersionLine(LPCSTR line, _MODULE_INFO& module, const SplitDetail& detail = nullptr);
