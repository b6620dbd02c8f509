// The "Live Values" window: the register map of the open project with the
// values the gateway publishes, read over Modbus TCP once a second while the
// window is open; each meter's state (present,
// not present, not answering); copy and export as CSV. The gateway's address
// comes from the project; the window sends nothing until started (the main
// window starts it when it opens it), so tests and screenshots stay quiet.
#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>
#include <vector>

#include "live/register_values.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace gatecraft {

class WindowContext;

namespace live {
class ModbusPoller;
}

class TFLive_Values : public QDialog {
    Q_OBJECT
public:
    explicit TFLive_Values(const WindowContext& context, QWidget* parent = nullptr);
    ~TFLive_Values() override;

    // Reads the project's register map (FormShow); false with an error box
    // when the project does not compile.
    bool FormShow();

    void Btn_StartClick();
    void Btn_StopClick();
    void Btn_CopyClick();
    void Btn_ExportClick();

    // What the table shows now (also for tests and screenshots).
    void show_values(const std::vector<live::LiveValue>& values);
    const std::vector<live::LiveRegister>& register_map() const { return project_.map; }
    QTableWidget* table() const { return Grid_Values; }
    QLineEdit* address_edit() const { return E_Address; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void Set_Lang();
    void Timer_PollTimer();

    const WindowContext& context_;
    live::LiveProject project_;
    std::vector<live::LiveValue> values_;
    std::unique_ptr<live::ModbusPoller> poller_;
    QTimer Timer_Poll;

    QLabel* L_Address;
    QLineEdit* E_Address;
    QPushButton* Btn_Start;
    QPushButton* Btn_Stop;
    QTableWidget* Grid_Values;
    QLabel* L_Status;
    QPushButton* Btn_Copy;
    QPushButton* Btn_Export;
    QPushButton* Btn_Close;
};

}  // namespace gatecraft
