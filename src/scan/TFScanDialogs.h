// The scan window's three small dialogs: the start register of a save
// (TFScanModbusStart), a start register per node (TFModbusStartAdd_SD) and
// the AES key of an encrypted wireless meter, typed or from a key list
// (TFInsertKeyWireless).
#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text_source.h"
#include "scan/wmbus_key_list.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace gatecraft {

class TitleStrip;

// "Start Modbus Register": one number 1..65535.
class TFScanModbusStart : public QDialog {
    Q_OBJECT
public:
    TFScanModbusStart(const TextSource& texts, const std::string& software_code, QWidget* parent = nullptr);
    void Set_Lang();
    void Btn_OKClick();

    int StartModAdd = 1;
    TitleStrip* Title;
    QLabel* L_Heading;
    QLabel* L_Insert;
    QLineEdit* E_StartModAdd;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;

private:
    const TextSource& texts_;
};

// "Modbus Start Address": a row per meter with its start register, and the
// node state and identification number options.
class TFModbusStartAdd_SD : public QDialog {
    Q_OBJECT
public:
    TFModbusStartAdd_SD(const TextSource& texts, const std::string& software_code, QWidget* parent = nullptr);
    void Set_Lang();
    // One row per meter, its start register preset to "1".
    void Set_Rows(const std::vector<std::string>& ids);
    std::vector<std::string> Start_Texts() const;
    void Btn_OKClick();

    TitleStrip* Title;
    QCheckBox* CB_NodeState;
    QCheckBox* CB_IdeNum;
    QTableWidget* SG_Start;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;

private:
    const TextSource& texts_;
};

// The key strip: 32 hexadecimal characters, upper case; the text stays for
// the next use. **Import...** reads a utility's key list, which stays for the
// next meters: the key of a listed meter fills the field, masked, and the
// line below says where it came from.
class TFInsertKeyWireless : public QDialog {
    Q_OBJECT
public:
    TFInsertKeyWireless(const TextSource& texts, QWidget* parent = nullptr);
    void Set_Lang();
    void Btn_OKClick();
    void Btn_ImportClick();

    // The meter the dialog opens for (its eight identification digits).
    void Set_Meter(const std::string& identification);
    // Reads a key list; on any mistake an error box names each wrong line and
    // column (never a key) and the list held before stays.
    bool Import_Key_List(const std::filesystem::path& file);
    const scan::KeyList& Key_List() const { return key_list_; }

    QLabel* L_Key;
    QLineEdit* E_Key;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;
    QPushButton* Btn_Import;
    QLabel* L_List;  // the list's size and this meter's line in it

private:
    void Show_List_State();

    const TextSource& texts_;
    scan::KeyList key_list_;
    std::string meter_;
    bool key_from_list_ = false;
};

}  // namespace gatecraft
