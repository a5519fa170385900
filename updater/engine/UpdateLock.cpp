/*
 * Refuses a lock path that exists as anything other than a regular file. Otherwise it opens or
 * creates the file, without truncating, for exclusive use.
 */
#include "updater/engine/UpdateLock.h"

#include "platform/base/FileCheck.h"
#include "platform/base/LastError.h"

bool CUpdateLock::Acquire() {
    if (qvpn::KindOf(kFileName) == qvpn::FileKind::Other) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return m_file.Open(kFileName, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite |
                                      CFile::shareExclusive) != FALSE;
}
