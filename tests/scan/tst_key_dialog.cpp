// The wireless key dialog's key list, offscreen: a list imported once fills
// the key of each listed meter the dialog opens for (masked, with its line),
// leaves an unlisted meter's field empty, and a list with mistakes is refused
// with their lines and columns, never a key, keeping the list held before.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "../shell/modal_helper.h"
#include "localisation/text_table.h"
#include "scan/TFScanDialogs.h"

using namespace gatecraft;
using gatecraft::testing::answer_box;

namespace {

namespace fs = std::filesystem;

const QString kKeyA = QStringLiteral("622B9656991FF0C1574C0950CF9278D1");
const QString kKeyB = QStringLiteral("000102030405060708090A0B0C0D0E0F");

}  // namespace

class TstKeyDialog : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    TextTable texts_;

    fs::path write(const char* name, const QString& text) {
        const fs::path file = fs::path(dir_.path().toStdString()) / name;
        std::ofstream(file, std::ios::binary) << text.toStdString();
        return file;
    }

private slots:
    void listedMeterGetsItsKeyMaskedAndOthersNone() {
        TFInsertKeyWireless d(texts_);
        QVERIFY(!d.L_List->isVisibleTo(&d));
        d.Set_Meter("43054304");
        QTest::keyClicks(d.E_Key, QStringLiteral("ab"));
        QCOMPARE(d.E_Key->text(), QStringLiteral("AB"));  // typed, no list: as before

        QVERIFY(d.Import_Key_List(write("keys.csv", "Meter;Key\n43054304;" + kKeyA + "\n3016408;" + kKeyB.toLower() + "\n")));
        QCOMPARE(d.Key_List().entries.size(), size_t(2));
        QCOMPARE(d.E_Key->text(), kKeyA);
        QCOMPARE(d.E_Key->echoMode(), QLineEdit::Password);
        QVERIFY(d.L_List->isVisibleTo(&d));
        QCOMPARE(d.L_List->text(), QStringLiteral("Keys in the list: 2 - This meter's key is taken from the list, line 2"));
        QVERIFY(!d.L_List->text().contains(kKeyA));

        d.Set_Meter("03016408");
        QCOMPARE(d.E_Key->text(), kKeyB);
        QVERIFY(d.L_List->text().endsWith(QStringLiteral("line 3")));

        // Another meter's key is neither shown nor offered for an unlisted one.
        d.Set_Meter("12345678");
        QVERIFY(d.E_Key->text().isEmpty());
        QCOMPARE(d.E_Key->echoMode(), QLineEdit::Normal);
        QVERIFY(d.L_List->text().endsWith(QStringLiteral("This meter is not in the list")));

        // OK hands the listed key over as the typed one would be.
        d.Set_Meter("43054304");
        d.Btn_OK->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.E_Key->text(), kKeyA);
    }

    void listWithMistakesIsRefusedByLineAndColumn() {
        TFInsertKeyWireless d(texts_);
        QVERIFY(d.Import_Key_List(write("good.csv", "43054304," + kKeyA + "\n")));
        d.Set_Meter("43054304");
        const fs::path bad = write("bad.csv", "43054304;" + kKeyA.left(31) + "G\n\n12345678;" + kKeyB.left(30) + "\n");
        bool imported = true;
        const QString said = answer_box(QMessageBox::Ok, [&] { imported = d.Import_Key_List(bad); });
        QVERIFY(!imported);
        QVERIFY2(said.contains(QStringLiteral("Line 1, column 41: not a hexadecimal digit (0-9, A-F)")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("Line 3, column 10: the key must be 32 hexadecimal digits")), qPrintable(said));
        QVERIFY(said.contains(QStringLiteral("bad.csv")));
        for (int at = 0; at + 6 <= kKeyA.size(); ++at) QVERIFY(!said.contains(kKeyA.mid(at, 6)));
        for (int at = 0; at + 6 <= 30; ++at) QVERIFY(!said.contains(kKeyB.mid(at, 6)));
        // The list held before stays.
        QCOMPARE(d.Key_List().entries.size(), size_t(1));
        QCOMPARE(d.E_Key->text(), kKeyA);

        const QString missing = answer_box(QMessageBox::Ok, [&] { d.Import_Key_List(bad.parent_path() / "none.csv"); });
        QVERIFY(missing.startsWith(QStringLiteral("The key list could not be read: ")));
        QVERIFY(missing.contains(QStringLiteral("none.csv")));
    }
};

QTEST_MAIN(TstKeyDialog)
#include "tst_key_dialog.moc"
