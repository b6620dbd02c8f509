// The configurator's application object. Its part in the design is the
// default error report: an exception that escapes an event handler (a file
// that cannot be parsed, a required conversion that fails) is shown in an
// error box with its message, and the program goes on with the next event.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace gatecraft {

class GatecraftApplication : public QApplication {
public:
    using ErrorReporter = std::function<void(const QString& message)>;

    GatecraftApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Replaces how an escaped exception is shown (the default is an error box).
    void set_error_reporter(ErrorReporter reporter) { reporter_ = std::move(reporter); }

private:
    ErrorReporter reporter_;
};

// The default report: a modal error box with the message.
void show_error_report(const QString& message);

}  // namespace gatecraft
