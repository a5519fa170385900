#pragma once
// Receives NetworkManager's state signals of active connections (both the VPN one and the generic
// one) on the thread it lives in, and runs posted work there too, in the order things arrive.

#include <QDBusMessage>
#include <QObject>

#include <functional>

namespace qvpn {

class NmSignalWatcher : public QObject {
    Q_OBJECT

public:
    // path, true for the VPN signal, the new state, the reason.
    using Handler = std::function<void(const QString&, bool, uint, uint)>;

    explicit NmSignalWatcher(Handler handler) : m_handler(std::move(handler)) {}

public Q_SLOTS:
    void OnVpnStateChanged(uint state, uint reason, const QDBusMessage& message);
    void OnStateChanged(uint state, uint reason, const QDBusMessage& message);

private:
    Handler m_handler;
};

} // namespace qvpn
