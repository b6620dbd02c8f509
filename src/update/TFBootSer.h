// TFBootSer: the configurator's serial update window. Step 1 guides the user
// into boot mode and picks the port; step 2 picks what to write and starts the
// model's serial loader, waiting for it to end.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

#include "common/serial_probe.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace gatecraft {

struct UpdateOptionBoxes;

class WindowContext;

class TFBootSer : public QDialog {
    Q_OBJECT
public:
    explicit TFBootSer(const WindowContext& context, QWidget* parent = nullptr);
    ~TFBootSer() override;

    // Replaces the system's port list (tests, machines without ports).
    void set_port_probe(std::shared_ptr<SerialPortProbe> probe);
    // Replaces Start_Program (tests).
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments, quint8 tipo)>;
    void set_launcher(Launcher launcher);

    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QLabel* L_Steps1 = nullptr;
    QLabel* L_Steps2 = nullptr;
    QLabel* L_Steps3 = nullptr;
    QLabel* L_Steps4 = nullptr;
    QLabel* L_Steps5 = nullptr;
    QComboBox* CB_Com = nullptr;
    QToolButton* Btn_COM_List = nullptr;
    QLabel* L_Options = nullptr;
    QCheckBox* CB_Firmware = nullptr;
    QCheckBox* CB_Read_Firm = nullptr;
    QCheckBox* CB_Conf = nullptr;
    QCheckBox* CB_Read_Conf = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_Next = nullptr;
    QPushButton* Btn_Update = nullptr;

    void Set_Lang();
    void update_ComPort();
    void Btn_COM_ListClick();
    void Btn_NextClick();
    void Btn_UpdateClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void show_step(int step);
    UpdateOptionBoxes option_boxes() const;

    const WindowContext& context_;
    std::shared_ptr<SerialPortProbe> probe_;
    Launcher launcher_;
};

}  // namespace gatecraft
