// The network editor driven as an installer would: adding, modifying and
// deleting through the pages and the tree, OK and Cancel, copy and paste
// through the paste dialog, import, a file that cannot be read, and the page
// dependencies. The rules themselves are tested in network_rules_test.cpp.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <fstream>
#include <functional>
#include <sstream>

#include "../shell/modal_helper.h"
#include "network/TFMeter_Bus.h"
#include "network/TFNewIDNode.h"
#include "network/network_file.h"
#include "parameters/pargen.h"
#include "shell/app_state.h"

using namespace gatecraft;
using gatecraft::testing::when_modal;

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written in binary so the bytes compared by the tests match exactly.
void write_text(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Runs `action`, answering every message box it raises (also inside nested
// modal windows) with `button`; returns the boxes' texts in order.
QStringList boxes_during(QMessageBox::StandardButton button, const std::function<void()>& action) {
    QStringList seen;
    QTimer timer;
    // Polled every 5 ms. A running QTimer also fires inside the nested event loops of modal
    // windows, so boxes raised inside the paste or file dialog are answered too.
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&seen, button] {
        // Only message boxes are answered. Other modal windows are left to the when_modal
        // handlers.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen << box->text();
            box->button(button)->click();
        }
    });
    timer.start();
    action();
    // A box the action posted for later (the load error) comes up here.
    QTest::qWait(50);
    return seen;
}

// Only description, register and position are set, so scale, block and data type keep their
// defaults.
TVariabile variable(const char* desc, int reg) {
    TVariabile v;
    v.Enable = true;
    v.Description = desc;
    v.Modbus_Register = reg;
    v.Position = 1;
    return v;
}

// A wired node at primary address 5 with registers 100/101 and its variables.
TNodo heat_meter(std::vector<TVariabile> vars) {
    // State 100 and identification 101 lie away from the variable registers the tests use (1, 3,
    // 6, 10, 12), so only the intended clashes come up.
    TNodo n;
    n.Enable = 1;
    n.Description = "Heat meter";
    n.Node_Pri = 5;
    n.Node_Sec = 1;
    n.MBus_Type = 1;
    n.Node_State = 100;
    n.Ident_Num = 101;
    n.MSD_Length = 1;
    n.Var_List = std::move(vars);
    return n;
}

}  // namespace

// QtTest runs each private slot as one test on this single object, calling init before each. The
// temporary folder and app state therefore live across all tests, and init resets them.
class TstMeterBus : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    AppState state_;

    fs::path folder() const { return dir_.path().toStdString(); }

    // qFatal ends the whole run, so a renamed control fails at once instead of dereferencing null.
    template <class T>
    static T* child(QObject& w, const char* name) {
        T* c = w.findChild<T*>(name);
        if (!c) qFatal("no control %s", name);
        return c;
    }
    static void set(QWidget& w, const char* name, const QString& text) { child<QLineEdit>(w, name)->setText(text); }
    static void click(QWidget& w, const char* name) { child<QPushButton>(w, name)->click(); }

    // Expected box texts come from the same table the window loads, so the tests do not depend on
    // the wording of a language.
    QString text(int index) const { return QString::fromStdString(state_.texts.text(index)); }

    // Item 0 is the network root. Nodes are its children and variables are children of their
    // nodes.
    static QTreeWidgetItem* root(TFMeter_Bus& w) { return w.TW->topLevelItem(0); }
    // A var of -1 selects the node. The editor's selection follows the current item, as several
    // tests check through selection().
    static void select(TFMeter_Bus& w, int node, int var = -1) {
        QTreeWidgetItem* item = root(w)->child(node);
        w.TW->setCurrentItem(var >= 0 ? item->child(var) : item);
    }
    static QStringList captions(QTreeWidgetItem* parent) {
        QStringList out;
        for (int i = 0; i < parent->childCount(); ++i) out << parent->child(i)->text(0);
        return out;
    }

    // Writes the network as profile 1 to the project file. The window reads it when shown, so this
    // must come before show().
    void save(const Network& network) { save_network(network, 1, state_.mbus_file); }

private slots:
    // Both files are removed so each test starts with no network and default parameters. mbus_file
    // is reset because some tests point it elsewhere.
    void init() {
        state_.profile = 1;
        state_.project_folder = folder();
        state_.mbus_file = folder() / "M_Bus.xml";
        state_.pargen_file = folder() / "ParGen.xml";
        fs::remove(state_.mbus_file);
        fs::remove(state_.pargen_file);
    }

    void firstAddNodeIsRefusedWith233() {
        TFMeter_Bus w(state_);
        w.show();
        QCOMPARE(root(w)->text(0), QString("M-Bus Network"));
        // The untouched page has node state 1 and is refused with 233, the text the rule tests
        // give for equal state and identification registers.
        QCOMPARE(child<QLineEdit>(w, "E_Node_State")->text(), QString("1"));
        QCOMPARE(child<QPushButton>(w, "btn_Add_Node")->text(), text(150));
        const QStringList seen = boxes_during(QMessageBox::Ok, [&] { click(w, "btn_Add_Node"); });
        QCOMPARE(seen, QStringList{text(233)});
        // A refused add leaves the model, the tree and the changed flag as they were.
        QVERIFY(w.editor().network().empty());
        QCOMPARE(root(w)->childCount(), 0);
        QVERIFY(!w.editor().changed());
    }

    void addNodeAndTwoVariablesThenOkSavesThemInOrder() {
        TFMeter_Bus w(state_);
        w.show();
        child<QCheckBox>(w, "CB_Node_En")->setChecked(true);
        set(w, "E_New_Node_Desc", "Heat meter");
        set(w, "E_Iden", "2");
        QCOMPARE(boxes_during(QMessageBox::Ok, [&] { click(w, "btn_Add_Node"); }), QStringList());
        // Node captions read "ID <address> - <description>". The primary address field starts at
        // 1.
        QCOMPARE(captions(root(w)), QStringList{"ID 1 - Heat meter"});

        select(w, 0);
        // With a node selected, both buttons change their texts. With a variable selected, the
        // node button goes back to text 150 and the variable button shows 176.
        QCOMPARE(child<QPushButton>(w, "btn_Add_Node")->text(), text(151));
        QCOMPARE(child<QPushButton>(w, "btn_Add_Var")->text(), text(175));
        for (auto [desc, reg] : {std::pair{"Energy", "10"}, std::pair{"Volume", "12"}}) {
            set(w, "E_New_Var_Desc", desc);
            set(w, "E_Var_MR", reg);
            set(w, "E_Scale_MB", "0");
            QCOMPARE(boxes_during(QMessageBox::Ok, [&] { click(w, "btn_Add_Var"); }), QStringList());
        }
        QCOMPARE(captions(root(w)->child(0)), (QStringList{"VAR - Energy", "VAR - Volume"}));
        QVERIFY(w.editor().changed());

        // OK writes the file and closes the window as accepted.
        click(w, "Btn_OK");
        QCOMPARE(w.result(), int(QDialog::Accepted));
        const Network saved = load_network(state_.mbus_file, 1);
        QCOMPARE(saved.size(), size_t(1));
        const TNodo& n = saved[0];
        QCOMPARE(n.Description, std::string("Heat meter"));
        QCOMPARE(n.Enable, uint8_t(1));
        QCOMPARE(n.Node_Pri, 1);
        QCOMPARE(n.Node_State, 1);
        QCOMPARE(n.Ident_Num, 2);
        QCOMPARE(n.Var_List.size(), size_t(2));
        QCOMPARE(n.Var_List[0].Description, std::string("Energy"));
        QCOMPARE(n.Var_List[0].Modbus_Register, 10);
        QCOMPARE(n.Var_List[1].Description, std::string("Volume"));
        QCOMPARE(n.Var_List[1].Modbus_Register, 12);
        QCOMPARE(n.Var_List[1].Position, uint16_t(1));

        // Reopened, the editor shows the same network and saves the same bytes.
        const std::string bytes = read_text(state_.mbus_file);
        // Showing again reloads from the saved file, and saving it unchanged must give identical
        // bytes.
        w.show();
        QCOMPARE(captions(root(w)), QStringList{"ID 1 - Heat meter"});
        QCOMPARE(captions(root(w)->child(0)), (QStringList{"VAR - Energy", "VAR - Volume"}));
        click(w, "Btn_OK");
        QCOMPARE(read_text(state_.mbus_file), bytes);
    }

    void modifyVariableKeepsItsRegisterAndRefusesAnother() {
        save({heat_meter({variable("Energy", 10), variable("Volume", 12)})});
        TFMeter_Bus w(state_);
        w.show();
        select(w, 0, 0);
        QCOMPARE(w.editor().selection().node, 0);
        QCOMPARE(w.editor().selection().variable, 0);
        QCOMPARE(child<QPushButton>(w, "btn_Add_Var")->text(), text(176));
        QCOMPARE(child<QPushButton>(w, "btn_Add_Node")->text(), text(150));
        QCOMPARE(child<QLineEdit>(w, "E_Var_MR")->text(), QString("10"));
        set(w, "E_New_Var_Desc", "Energy total");
        QCOMPARE(boxes_during(QMessageBox::Ok, [&] { click(w, "btn_Add_Var"); }), QStringList());
        QCOMPARE(root(w)->child(0)->child(0)->text(0), QString("VAR - Energy total"));

        select(w, 0, 1);
        set(w, "E_Var_MR", "10");
        const QStringList seen = boxes_during(QMessageBox::Ok, [&] { click(w, "btn_Add_Var"); });
        QCOMPARE(seen, QStringList{text(189) + "Heat meter" + text(190) + "Energy total" + text(191)});
        // The refused change leaves the model's register at 12.
        QCOMPARE(w.editor().network()[0].Var_List[1].Modbus_Register, 12);

        click(w, "Btn_OK");
        const Network saved = load_network(state_.mbus_file, 1);
        QCOMPARE(saved[0].Var_List[0].Description, std::string("Energy total"));
        QCOMPARE(saved[0].Var_List[0].Modbus_Register, 10);
        QCOMPARE(saved[0].Var_List[1].Modbus_Register, 12);
    }

    void unchosenAddressThatIsNotANumberChangesNothing() {
        TFMeter_Bus w(state_);
        w.show();
        set(w, "E_Iden", "2");
        set(w, "E_New_Node_ID_Sec", "abc");
        const QStringList seen = boxes_during(QMessageBox::Ok, [&] { click(w, "btn_Add_Node"); });
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen[0].contains("\"abc\""), qPrintable(seen[0]));
        QVERIFY(w.editor().network().empty());
        QCOMPARE(root(w)->childCount(), 0);
        QVERIFY(!w.editor().changed());
    }

    void deleteAskYesAndSelectTheNextItem() {
        save({heat_meter({variable("Energy", 10), variable("Volume", 12)}), heat_meter({})});
        TFMeter_Bus w(state_);
        w.show();
        select(w, 0, 0);
        // No leaves the variable. Both answers raise the same question, text 245.
        QCOMPARE(boxes_during(QMessageBox::No, [&] { w.DeleteItem1->trigger(); }), QStringList{text(245)});
        QCOMPARE(w.editor().network()[0].Var_List.size(), size_t(2));
        QCOMPARE(boxes_during(QMessageBox::Yes, [&] { w.DeleteItem1->trigger(); }), QStringList{text(245)});
        QCOMPARE(captions(root(w)->child(0)), QStringList{"VAR - Volume"});
        QCOMPARE(w.editor().selection().node, 0);
        QCOMPARE(w.editor().selection().variable, 0);  // the variable that took its place
        select(w, 0);
        // Deleting a node asks text 244. The second node slides into index 0 and stays selected,
        // with no variable.
        QCOMPARE(boxes_during(QMessageBox::Yes, [&] { w.DeleteItem1->trigger(); }), QStringList{text(244)});
        QCOMPARE(w.editor().network().size(), size_t(1));
        QCOMPARE(root(w)->childCount(), 1);
        QCOMPARE(w.editor().selection().node, 0);
        QCOMPARE(w.editor().selection().variable, -1);
        QVERIFY(w.editor().changed());
    }

    void deleteRootAnsweredYesThenOkWritesAnEmptyNetwork() {
        save({heat_meter({variable("Energy", 10)})});
        TFMeter_Bus w(state_);
        w.show();
        // With the root selected, the delete asks text 243 and removes every node.
        w.TW->setCurrentItem(root(w));
        QCOMPARE(boxes_during(QMessageBox::Yes, [&] { w.DeleteItem1->trigger(); }), QStringList{text(243)});
        QCOMPARE(root(w)->childCount(), 0);
        QVERIFY(w.editor().network().empty());
        click(w, "Btn_OK");
        // The exact bytes written for an empty network.
        QCOMPARE(read_text(state_.mbus_file), std::string("<M-Bus_Network/><!--SW_VERSION = 2.407-->"));
    }

    void cancelAsksOnlyAfterAChange() {
        save({heat_meter({variable("Energy", 10)})});
        const std::string before = read_text(state_.mbus_file);
        TFMeter_Bus w(state_);
        w.show();
        // Without a change, Cancel closes at once and asks nothing.
        QCOMPARE(boxes_during(QMessageBox::No, [&] { click(w, "Btn_Cancel"); }), QStringList());
        QVERIFY(!w.isVisible());

        w.show();
        select(w, 0);
        boxes_during(QMessageBox::Yes, [&] { w.DeleteItem1->trigger(); });
        // No keeps the window open and the change unsaved in the model. Yes closes it as rejected
        // and leaves the file as it was.
        QCOMPARE(boxes_during(QMessageBox::No, [&] { click(w, "Btn_Cancel"); }), QStringList{text(246)});
        QVERIFY(w.isVisible());
        QVERIFY(w.editor().network().empty());  // the change is still there
        QCOMPARE(boxes_during(QMessageBox::Yes, [&] { click(w, "Btn_Cancel"); }), QStringList{text(246)});
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(read_text(state_.mbus_file), before);
    }

    void copyNodeAndPasteItThroughTheDialog() {
        save({heat_meter({variable("Energy", 1), variable("Volume", 3), variable("Date", 6)})});
        TFMeter_Bus w(state_);
        w.show();
        // Paste stays disabled until something has been copied.
        QVERIFY(!w.PasteNode1->isEnabled());
        select(w, 0, 1);  // with a variable selected its node is copied
        w.CopyNode1->trigger();
        QVERIFY(w.PasteNode1->isEnabled());

        // While the original is there: the same ID is refused first, then a new
        // ID still clashes on the registers; the dialog stays open.
        QStringList first, second;
        int grid_rows = 0;
        // The handler runs once the paste dialog opens, and it answers the dialog's own message
        // boxes through boxes_during.
        auto armed = when_modal<TFNewIDNode>([&](TFNewIDNode* d) {
            grid_rows = d->ASG_MR_Var->rowCount();
            first = boxes_during(QMessageBox::Ok, [&] { d->Btn_OK->click(); });
            // Primary 6 removes the address clash, but the three register blocks still clash.
            d->E_New_Node_ID_Pri->setText("6");
            second = boxes_during(QMessageBox::Ok, [&] { d->Btn_OK->click(); });
            QVERIFY(d->isVisible());
            d->Btn_Cancel->click();
        });
        w.PasteNode1->trigger();
        QCOMPARE(grid_rows, 9);  // three rows per variable under the header row
        // Each of the three blocks still clashes with its original variable.
        QCOMPARE(first.size(), 4);
        QCOMPARE(first[0], text(240));
        QCOMPARE(second.size(), 3);
        for (const QString& m : first.mid(1) + second) QVERIFY2(m.startsWith(text(189)), qPrintable(m));
        // A cancelled dialog adds nothing and does not mark the network changed.
        QCOMPARE(w.editor().network().size(), size_t(1));
        QVERIFY(!w.editor().changed());

        // Once the original is deleted the unchanged proposal is accepted.
        select(w, 0);
        boxes_during(QMessageBox::Yes, [&] { w.DeleteItem1->trigger(); });
        QStringList accepted;
        auto again = when_modal<TFNewIDNode>(
            [&](TFNewIDNode* d) { accepted = boxes_during(QMessageBox::Ok, [&] { d->Btn_OK->click(); }); });
        w.PasteNode1->trigger();
        QCOMPARE(accepted, QStringList());
        QCOMPARE(captions(root(w)), QStringList{"ID 5 - Heat meter"});
        QCOMPARE(captions(root(w)->child(0)), (QStringList{"VAR - Energy", "VAR - Volume", "VAR - Date"}));
        QCOMPARE(w.editor().network().size(), size_t(1));
        // The pasted variables keep their registers from the copy.
        QCOMPARE(w.editor().network()[0].Var_List[2].Modbus_Register, 6);
        QVERIFY(w.editor().changed());
    }

    void pasteVariableTakesTheGridsRegisters() {
        save({heat_meter({variable("Energy", 1)}), heat_meter({})});
        TFMeter_Bus w(state_);
        w.show();
        // The entry is disabled without a copy; its handler still refuses.
        QVERIFY(!w.PasteVariable1->isEnabled());
        // Calling the handler directly, past the disabled entry, shows that it refuses on its own
        // with text 251.
        QCOMPARE(boxes_during(QMessageBox::Ok, [&] { w.PasteVariable1Click(); }), QStringList{text(251)});
        // Copying a variable needs one to be selected: nothing selected gives 248, and a node
        // selected gives 247.
        QCOMPARE(boxes_during(QMessageBox::Ok, [&] { w.CopyVariable1->trigger(); }), QStringList{text(248)});
        select(w, 0);
        QCOMPARE(boxes_during(QMessageBox::Ok, [&] { w.CopyVariable1->trigger(); }), QStringList{text(247)});
        select(w, 0, 0);
        w.CopyVariable1->trigger();
        QVERIFY(w.PasteVariable1->isEnabled());
        select(w, 1);
        auto armed = when_modal<TFNewIDNode>([](TFNewIDNode* d) {
            QCOMPARE(d->ASG_MR_Var->rowCount(), 3);
            QCOMPARE(d->windowTitle(), QString("New Variable"));
            // Column 0 holds fixed labels. Only column 1, the register values, can be edited.
            QVERIFY(!(d->ASG_MR_Var->item(0, 0)->flags() & Qt::ItemIsEditable));
            QVERIFY(d->ASG_MR_Var->item(0, 1)->flags() & Qt::ItemIsEditable);
            d->ASG_MR_Var->item(0, 1)->setText("20");
            d->Btn_OK->click();
        });
        w.PasteVariable1->trigger();
        QCOMPARE(captions(root(w)->child(1)), QStringList{"VAR - Energy"});
        QCOMPARE(w.editor().network()[1].Var_List[0].Modbus_Register, 20);
        // The paste goes into the selected node, and the selection is not moved.
        QCOMPARE(w.editor().selection().node, 1);  // the selection stays
    }

    void copyBuffersOutliveTheProject() {
        save({heat_meter({variable("Energy", 1)})});
        TFMeter_Bus w(state_);
        w.show();
        select(w, 0);
        w.CopyNode1->trigger();
        // Cancel closes without saving, but the copy stays in the window.
        click(w, "Btn_Cancel");

        QTemporaryDir other;
        // The new folder has no network file, so the next show starts empty.
        state_.mbus_file = fs::path(other.path().toStdString()) / "M_Bus.xml";
        w.show();
        QVERIFY(w.editor().network().empty());
        QVERIFY(w.PasteNode1->isEnabled());
        // With no original present, the unchanged proposal is accepted as it is.
        auto armed = when_modal<TFNewIDNode>([](TFNewIDNode* d) { d->Btn_OK->click(); });
        w.PasteNode1->trigger();
        QCOMPARE(captions(root(w)), QStringList{"ID 5 - Heat meter"});
        click(w, "Btn_OK");
        QCOMPARE(load_network(state_.mbus_file, 1).size(), size_t(1));
    }

    void importAskedBeforeOverwriting() {
        save({heat_meter({variable("Energy", 1)})});
        const std::string before = read_text(state_.mbus_file);
        const fs::path picked = folder() / "other.xml";
        TNodo other = heat_meter({});
        other.Description = "Water meter";
        other.Node_Pri = 9;
        save_network({other}, 1, picked);

        TFMeter_Bus w(state_);
        w.show();
        // Arms a handler for the next file dialog. It types the picked file's name and accepts.
        auto pick = [&] {
            return when_modal<QFileDialog>([&](QFileDialog* d) {
                // Typed into the name field, as the directory model fills later.
                d->setDirectory(QString::fromStdString(picked.parent_path().string()));
                child<QLineEdit>(*d, "fileNameEdit")->setText(QString::fromStdString(picked.filename().string()));
                static_cast<QDialog*>(d)->done(QDialog::Accepted);
            });
        };
        {
            auto armed = pick();
            // No leaves both the project file and the tree as they were.
            QCOMPARE(boxes_during(QMessageBox::No, [&] { click(w, "Btn_ImportNet"); }), QStringList{text(256)});
        }
        QCOMPARE(read_text(state_.mbus_file), before);
        QCOMPARE(captions(root(w)), QStringList{"ID 5 - Heat meter"});

        select(w, 0);
        // Deleting the node first leaves an unsaved change before the import.
        boxes_during(QMessageBox::Yes, [&] { w.DeleteItem1->trigger(); });
        {
            auto armed = pick();
            QCOMPARE(boxes_during(QMessageBox::Yes, [&] { click(w, "Btn_ImportNet"); }), QStringList{text(256)});
        }
        QCOMPARE(read_text(state_.mbus_file), read_text(picked));
        QCOMPARE(captions(root(w)), QStringList{"ID 9 - Water meter"});
        // The import writes the project file at once and clears the changed flag, so the following
        // Cancel asks nothing.
        QVERIFY(!w.editor().changed());
        QCOMPARE(boxes_during(QMessageBox::Yes, [&] { click(w, "Btn_Cancel"); }), QStringList());
        QCOMPARE(read_text(state_.mbus_file), read_text(picked));  // replaced before OK
    }

    void failedLoadShowsTheNodesReadBeforeIt() {
        const std::string unreadable =
            "<M-Bus_Network><Nodo Descrizione=\"A\"/><Nodo Descrizione=\"B\"><Variabile Desc=\"v\"/></Nodo>"
            "</M-Bus_Network>";
        write_text(state_.mbus_file, unreadable);
        TFMeter_Bus w(state_);
        // The load error box comes up while the window is shown. boxes_during's wait catches it.
        const QStringList seen = boxes_during(QMessageBox::Ok, [&] { w.show(); });
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen[0].contains("Type"), qPrintable(seen[0]));
        // Only the node read before the failure is shown.
        QCOMPARE(captions(root(w)), QStringList{"ID 1 - A"});
        click(w, "Btn_OK");
        // OK keeps the unreadable file as a .bak copy and writes the one node that was loaded.
        QCOMPARE(read_text(fs::path(state_.mbus_file.string() + ".bak")), unreadable);
        QCOMPARE(load_network(state_.mbus_file, 1).size(), size_t(1));
    }

    void failedSaveKeepsTheWindowOpen() {
        // The folder does not exist, so saving fails.
        state_.mbus_file = folder() / "missing folder" / "M_Bus.xml";
        TFMeter_Bus w(state_);
        w.show();
        // The failed save shows one box and does not close the window.
        const QStringList seen = boxes_during(QMessageBox::Ok, [&] { click(w, "Btn_OK"); });
        QCOMPARE(seen.size(), 1);
        QVERIFY(w.isVisible());
    }

    void variablePageDependencies() {
        save({heat_meter({variable("Energy", 1)})});
        TFMeter_Bus w(state_);
        w.show();
        select(w, 0, 0);
        auto* dim = child<QComboBox>(w, "CB_Var_Dim");
        auto* flt = child<QCheckBox>(w, "CB_Float");
        flt->setChecked(true);
        // Index 7 unchecks and disables the float box and enables the length field. Index 2
        // reverses both.
        dim->setCurrentIndex(7);
        QVERIFY(!flt->isChecked());
        QVERIFY(!flt->isEnabled());
        QVERIFY(child<QLineEdit>(w, "E_Length")->isEnabled());
        dim->setCurrentIndex(2);
        QVERIFY(flt->isEnabled());
        QVERIFY(!child<QLineEdit>(w, "E_Length")->isEnabled());

        // Data type 21 enables the ASCII VIF field and disables the time point group. Type 20 does
        // the opposite.
        child<QComboBox>(w, "CB_Var_ToD")->setCurrentIndex(21);
        QVERIFY(child<QLineEdit>(w, "E_VIF_ASCII")->isEnabled());
        QVERIFY(!child<QWidget>(w, "GroupBox4")->isEnabled());
        child<QComboBox>(w, "CB_Var_ToD")->setCurrentIndex(20);
        QVERIFY(!child<QLineEdit>(w, "E_VIF_ASCII")->isEnabled());
        QVERIFY(child<QWidget>(w, "GroupBox4")->isEnabled());

        set(w, "E_TP_Year", "100");
        // Year 100 gives 105 for the seconds register, the end of the six-register block the rule
        // tests use.
        QCOMPARE(child<QLineEdit>(w, "ST_TP_Sec")->text(), QString("105"));
        set(w, "E_TP_Year", "0");
        QCOMPARE(child<QLineEdit>(w, "ST_TP_Month")->text(), QString("0"));

        // A "By Position" node hides the "By Type" fields and shows the position.
        QVERIFY(child<QLineEdit>(w, "E_Position")->isHidden());
        select(w, 0);
        // With the node selected, btn_Add_NodeClick modifies it, which stores the new list type 1.
        child<QComboBox>(w, "CB_Var_Type")->setCurrentIndex(1);
        w.btn_Add_NodeClick();
        QCOMPARE(int(w.editor().network()[0].Var_List_Type), 1);
        select(w, 0, 0);
        // After the modify, the node's variables show the position field and hide the data type
        // list.
        QVERIFY(!child<QLineEdit>(w, "E_Position")->isHidden());
        QVERIFY(child<QComboBox>(w, "CB_Var_ToD")->isHidden());
    }

    void extendedOptionsFollowTheDeviceVariant() {
        for (int variant : {0, 1}) {
            GeneralParameters p(1);
            // The device variant is stored as a list index in the general parameters file, which
            // the window reads when shown.
            p.set_list_index("Sel_Dev", variant);
            save_general_parameters(p, state_.pargen_file, 1);
            TFMeter_Bus w(state_);
            w.show();
            QCOMPARE(w.editor().device_variant(), variant);
            QCOMPARE(child<QLineEdit>(w, "E_Manu_Spec_Data")->isHidden(), variant == 0);
            QCOMPARE(child<QLineEdit>(w, "E_Access_Number")->isHidden(), variant == 0);
            QCOMPARE(child<QComboBox>(w, "CB_Cut_After")->isHidden(), variant == 0);
            QCOMPARE(child<QComboBox>(w, "CB_PostOpe")->isHidden(), variant == 0);
            // The list always holds 250 entries, whether it is shown or hidden.
            QCOMPARE(child<QComboBox>(w, "CB_Cut_After")->count(), 250);
            // Profile 1 never shows the wired or wireless choice.
            QVERIFY(child<QComboBox>(w, "CB_MBus_Type")->isHidden());
        }
    }

    void wirelessProfileSwitchesThePanel() {
        // Profile 7 shows the node type choice.
        state_.profile = 7;
        TFMeter_Bus w(state_);
        w.show();
        auto* type = child<QComboBox>(w, "CB_MBus_Type");
        QVERIFY(!type->isHidden());
        // Type 0 shows the wireless panel and hides the wired state and access number fields.
        // Manufacturer data stays visible.
        type->setCurrentIndex(0);
        QVERIFY(!child<QWidget>(w, "P_wMBus_Node")->isHidden());
        QVERIFY(child<QLineEdit>(w, "E_Node_State")->isHidden());
        QVERIFY(child<QLineEdit>(w, "E_Access_Number")->isHidden());
        QVERIFY(!child<QLineEdit>(w, "E_Manu_Spec_Data")->isHidden());
        // The wireless key field E_wMBus_K3 starts at 255.
        QCOMPARE(child<QLineEdit>(w, "E_wMBus_K3")->text(), QString("255"));
        type->setCurrentIndex(1);
        QVERIFY(child<QWidget>(w, "P_wMBus_Node")->isHidden());
        QVERIFY(!child<QLineEdit>(w, "E_Node_State")->isHidden());
        QVERIFY(!child<QLineEdit>(w, "E_Access_Number")->isHidden());
    }

    void wideListsFitTheirLongestEntry() {
        TFMeter_Bus w(state_);
        w.show();
        auto* vife = child<QComboBox>(w, "CB_VIFE");
        // The popup view must be strictly wider than its widest entry text, measured with the
        // view's own font.
        QCOMPARE(vife->count(), 152);
        const QFontMetrics fm(vife->view()->font());
        int widest = 0;
        for (int i = 0; i < vife->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(vife->itemText(i)));
        QVERIFY(vife->view()->minimumWidth() > widest);
    }
};

// QTEST_MAIN creates the QApplication, which the message boxes and dialogs need, and runs every
// private slot.
QTEST_MAIN(TstMeterBus)
#include "tst_meter_bus.moc"
