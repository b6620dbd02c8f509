// Gatecraft, the configurator.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel placeholder("Gatecraft");
    placeholder.show();
    return app.exec();
}
