/*
 * Forwards both active-connection state signals to the one handler, with the emitting object's
 * path and a flag that marks the VPN signal.
 */
#include "platform/services/NmSignalWatcher.h"

namespace qvpn {

void NmSignalWatcher::OnVpnStateChanged(uint state, uint reason, const QDBusMessage& message) {
    m_handler(message.path(), true, state, reason);
}

void NmSignalWatcher::OnStateChanged(uint state, uint reason, const QDBusMessage& message) {
    m_handler(message.path(), false, state, reason);
}

} // namespace qvpn
