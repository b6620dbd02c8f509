// gatecraft-screenshots OUTDIR: renders every registered window into OUTDIR/<name>.png.
#include <QApplication>
#include <QDir>
#include <QWidget>
#include <iostream>

#include "screenshot_registry.h"

namespace gatecraft::shots {
// A function-local static is built on first use, so the ShotRegistration objects in other files,
// constructed before main in any order, always find the vector ready.
std::vector<Shot>& registered_shots() {
    static std::vector<Shot> shots;
    return shots;
}
ShotRegistration::ShotRegistration(std::string name, ShotFactory factory) {
    registered_shots().push_back({std::move(name), std::move(factory)});
}
}  // namespace gatecraft::shots

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without an argument the output goes to "screenshots" in the working directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);
    int failures = 0;
    for (auto& shot : gatecraft::shots::registered_shots()) {
        const QString file = out + "/" + QString::fromStdString(shot.name) + ".png";
        // A failed shot is reported and counted, and the loop goes on with the rest. Any failure
        // makes the exit status 1.
        if (!shot.factory(file)) {
            std::cerr << "failed: " << shot.name << "\n";
            ++failures;
        } else {
            std::cout << file.toStdString() << "\n";
        }
    }
    return failures == 0 ? 0 : 1;
}
