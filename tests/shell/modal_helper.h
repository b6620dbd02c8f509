// Driving modal windows in headless tests: a handler armed before an action
// runs once when a modal window of the wanted type comes up during it.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

namespace gatecraft::testing {

// Arms `handler` for the next modal T (polled every 10 ms, also inside nested
// modal loops). Keep the returned timer alive until the action is done.
template <typename T>
std::unique_ptr<QTimer> when_modal(std::function<void(T*)> handler) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QTimer* raw = timer.get();
    QObject::connect(raw, &QTimer::timeout, [raw, handler] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            raw->stop();
            handler(w);
        }
    });
    raw->start();
    return timer;
}

// Runs `action`, answers the message box it raises with `button` and returns
// the box's text (empty when no box came up).
inline QString answer_box(QMessageBox::StandardButton button, const std::function<void()>& action) {
    QString text;
    auto armed = when_modal<QMessageBox>([&text, button](QMessageBox* box) {
        text = box->text();
        box->button(button)->click();
    });
    action();
    return text;
}

}  // namespace gatecraft::testing
