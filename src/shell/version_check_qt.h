// The update check over the network: one HTTP/1.0 GET to the maker's update
// server through a Qt socket, answered by the signal `finished` with the
// verdict of the answer rules. It never blocks a window: a dead network or a
// silent server ends the check after 5 s as "no newer version".
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

namespace gatecraft {

struct UpdateServer {
    QString host;
    quint16 port = 80;
};

// The update server this build asks (set when the program is built).
UpdateServer default_update_server();

class VersionCheck : public QObject {
    Q_OBJECT
public:
    explicit VersionCheck(int profile, QObject* parent = nullptr);

    void set_server(const UpdateServer& server) { server_ = server; }
    const UpdateServer& server() const { return server_; }
    void set_timeout_ms(int ms) { timeout_ms_ = ms; }

    // Check_Version: starts the request; a start while one runs is ignored
    // (its `finished` answers both callers).
    void start();
    bool running() const { return running_; }

signals:
    // True when the server names a newer configurator than this one.
    void finished(bool newer);

private:
    void done(bool answered);

    int profile_;
    UpdateServer server_;
    int timeout_ms_;
    QTcpSocket* socket_;
    QTimer* timer_;
    QByteArray response_;
    bool running_ = false;
};

}  // namespace gatecraft
