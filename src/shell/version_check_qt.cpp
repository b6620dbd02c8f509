// The update check over a Qt socket: see version_check_qt.h. HTTP/1.0 lets
// the server close the connection after the answer, so the response is
// complete when the socket closes.
#include "shell/version_check_qt.h"

#include <QTcpSocket>
#include <QTimer>

#include "shell/version_check.h"

#ifndef GATECRAFT_UPDATE_SERVER
#define GATECRAFT_UPDATE_SERVER "www.orvane.com"
#endif

namespace gatecraft {

namespace {
constexpr qsizetype kMaxResponseBytes = 64 * 1024;
}

UpdateServer default_update_server() {
    // "host" or "host:port"
    const QString setting = QStringLiteral(GATECRAFT_UPDATE_SERVER);
    const qsizetype colon = setting.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const quint16 port = colon > 0 ? setting.mid(colon + 1).toUShort(&ok) : 0;
    if (ok) return {setting.left(colon), port};
    return {setting, 80};
}

VersionCheck::VersionCheck(int profile, QObject* parent)
    : QObject(parent),
      profile_(profile),
      server_(default_update_server()),
      timeout_ms_(kVersionCheckTimeoutMs),
      socket_(new QTcpSocket(this)),
      timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { done(false); });
    connect(socket_, &QTcpSocket::connected, this, [this] {
        const QString host = server_.port == 80 ? server_.host : server_.host + ':' + QString::number(server_.port);
        socket_->write(QByteArray::fromStdString(version_request_text(profile_, host.toStdString())));
    });
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
        response_ += socket_->readAll();
        // The answer is one short line; anything this long is not the version service.
        if (response_.size() > kMaxResponseBytes) done(false);
    });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { done(true); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The server closing after its answer is how an HTTP/1.0 answer ends.
        done(error == QAbstractSocket::RemoteHostClosedError);
    });
}

void VersionCheck::start() {
    if (running_) return;
    running_ = true;
    response_.clear();
    timer_->start(timeout_ms_);
    socket_->connectToHost(server_.host, server_.port);
}

void VersionCheck::done(bool answered) {
    if (!running_) return;
    running_ = false;
    timer_->stop();
    if (answered) response_ += socket_->readAll();
    if (response_.size() > kMaxResponseBytes) answered = false;
    socket_->abort();
    // Any failure of the request is an empty answer: no newer version.
    const auto body = answered ? http_response_body(response_.toStdString()) : std::nullopt;
    emit finished(body && answer_means_newer(profile_, *body));
}

}  // namespace gatecraft
