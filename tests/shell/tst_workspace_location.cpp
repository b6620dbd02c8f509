// The installed programs' per-user workspace is where Qt puts the data of an
// application named "Gatecraft": gatecraft-cli (no Qt) and the configurator
// agree on it, on every system.
#include <QCoreApplication>
#include <QStandardPaths>
#include <QtTest>

#include "common/platform_paths.h"
#include "common/utf8_path.h"

class TstWorkspaceLocation : public QObject {
    Q_OBJECT

private slots:
    void userFolderIsQtsApplicationDataLocation() {
        QCoreApplication::setOrganizationName(QString());
        QCoreApplication::setApplicationName(QStringLiteral("Gatecraft"));
        const QString qt = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QCOMPARE(QString::fromStdString(gatecraft::utf8_from_path(gatecraft::user_data_folder())), qt);
    }
};

QTEST_GUILESS_MAIN(TstWorkspaceLocation)
#include "tst_workspace_location.moc"
