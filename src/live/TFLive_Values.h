// The "Live Values" window: the register map of the open project with the
// values the gateway publishes, read over Modbus TCP once a second while the
// window is open; each meter's state (present, not present, not answering);
// copy and export as CSV; the trend of the selected rows over the session
// (the last hour of each row is kept); "Record..." appends every poll to a CSV
// file until stopped. The gateway's address comes from the project; the
// window sends nothing until started (the main window starts it when it opens
// it), so tests and screenshots stay quiet.
#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>
#include <vector>

#include "live/live_log.h"
#include "live/register_values.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QChartView;
class QChart;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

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
    // Starts recording into `file` (the file dialog's choice); false with an
    // error box when it cannot be opened.
    bool start_recording(const QString& file);
    void Btn_RecordClick();

    // One poll's values arriving: the table, the trend, the record file.
    void take_poll(const std::vector<live::LiveValue>& values, live::WallClock::time_point time);

    // What the table shows now (also for tests and screenshots).
    void show_values(const std::vector<live::LiveValue>& values);
    const std::vector<live::LiveRegister>& register_map() const { return project_.map; }
    QTableWidget* table() const { return Grid_Values; }
    QLineEdit* address_edit() const { return E_Address; }
    QChart* trend() const;
    bool recording() const { return static_cast<bool>(record_); }
    const live::LiveHistory& history() const { return history_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void Set_Lang();
    void Timer_PollTimer();
    void stop_recording();
    void update_trend();
    void choose_trend_rows(const std::vector<size_t>& rows);

    const WindowContext& context_;
    live::LiveProject project_;
    std::vector<live::LiveValue> values_;
    live::LiveHistory history_;
    std::unique_ptr<live::LiveRecordFile> record_;
    std::unique_ptr<live::ModbusPoller> poller_;
    QTimer Timer_Poll;

    QLabel* L_Address;
    QLineEdit* E_Address;
    QPushButton* Btn_Start;
    QPushButton* Btn_Stop;
    QTableWidget* Grid_Values;
    QChartView* Chart_Trend;
    QDateTimeAxis* trend_time_axis_;
    QValueAxis* trend_value_axis_;
    std::vector<size_t> trend_rows_;           // the rows drawn, one line each
    std::vector<QLineSeries*> trend_lines_;    // owned by the chart
    QLabel* L_Status;
    QPushButton* Btn_Record;
    QPushButton* Btn_Copy;
    QPushButton* Btn_Export;
    QPushButton* Btn_Close;
};

}  // namespace gatecraft
