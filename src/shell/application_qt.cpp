// The application object with the default error report: see application_qt.h.
#include "shell/application_qt.h"

#include <QMessageBox>
#include <exception>

namespace gatecraft {

GatecraftApplication::GatecraftApplication(int& argc, char** argv)
    : QApplication(argc, argv), reporter_(show_error_report) {}

bool GatecraftApplication::notify(QObject* receiver, QEvent* event) {
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unexpected error");
    }
    // Reported outside the catch block: the report runs a modal loop of its own.
    if (reporter_) reporter_(message);
    return false;
}

void show_error_report(const QString& message) {
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Error"), message);
}

}  // namespace gatecraft
