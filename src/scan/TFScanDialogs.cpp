// The scan window's dialogs: see TFScanDialogs.h.
#include "scan/TFScanDialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/button_row_qt.h"
#include "common/error.h"
#include "common/messages_qt.h"
#include "common/title_strip_qt.h"
#include "common/utf8_path.h"
#include "localisation/language_file.h"
#include "scan/scan_window_rules.h"

namespace gatecraft {

// Builds the widgets top to bottom under the title strip, wires OK to the range check and Cancel
// to reject, and only then calls Set_Lang, which writes into every widget made here. texts_ is
// held by reference, so the TextSource must outlive the dialog.
TFScanModbusStart::TFScanModbusStart(const TextSource& texts, const std::string& software_code, QWidget* parent)
    : QDialog(parent), texts_(texts) {
    setObjectName(QStringLiteral("TFScanModbusStart"));
    Title = new TitleStrip(software_code, this);
    L_Heading = new QLabel(this);
    L_Insert = new QLabel(this);
    E_StartModAdd = new QLineEdit(this);
    E_StartModAdd->setObjectName(QStringLiteral("E_StartModAdd"));
    // The preset "1" equals StartModAdd's default, so pressing OK at once keeps the value 1 either
    // way.
    E_StartModAdd->setText(QStringLiteral("1"));
    OkCancelRow row = make_ok_cancel_row(this, EnterKey::PressesOk);
    Btn_OK = row.ok;
    Btn_Cancel = row.cancel;
    QVBoxLayout* body = body_below_strip(this, Title);
    body->addWidget(L_Heading);
    body->addWidget(L_Insert);
    body->addWidget(E_StartModAdd);
    body->addLayout(row.layout);
    connect(Btn_OK, &QPushButton::clicked, this, &TFScanModbusStart::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Set_Lang();
}

void TFScanModbusStart::Set_Lang() {
    setWindowTitle(qtext(texts_[500]));
    Title->set_caption(label_text(texts_[501]));
    L_Heading->setText(qtext(texts_[502]));
    L_Insert->setText(qtext(texts_[503]));
    Btn_OK->setText(qtext(texts_[504]));
    Btn_Cancel->setText(qtext(texts_[505]));
}

// scan::start_register parses the field. An empty result shows the range error, keeps the dialog
// open and leaves StartModAdd as it was. Only a parsed value is stored before accept(), so a
// caller should read StartModAdd only after the dialog was accepted.
void TFScanModbusStart::Btn_OKClick() {
    const auto value = scan::start_register(E_StartModAdd->text().toStdString());
    if (!value) {
        show_error_box(this, texts_[scan::kTextStartRegisterRange]);
        return;
    }
    StartModAdd = *value;
    accept();
}

TFModbusStartAdd_SD::TFModbusStartAdd_SD(const TextSource& texts, const std::string& software_code, QWidget* parent)
    : QDialog(parent), texts_(texts) {
    setObjectName(QStringLiteral("TFModbusStartAdd_SD"));
    Title = new TitleStrip(software_code, this, TitleLook{false, 2.2, 1.0, true});
    CB_NodeState = new QCheckBox(this);
    CB_NodeState->setObjectName(QStringLiteral("CB_NodeState"));
    CB_IdeNum = new QCheckBox(this);
    CB_IdeNum->setObjectName(QStringLiteral("CB_IdeNum"));
    // Two columns and no rows: column 0 holds the meter identification and column 1 its start
    // register text. Set_Rows adds the rows.
    SG_Start = new QTableWidget(0, 2, this);
    SG_Start->setObjectName(QStringLiteral("SG_Start"));
    SG_Start->verticalHeader()->hide();
    SG_Start->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    SG_Start->setMinimumSize(380, 220);
    OkCancelRow row = make_ok_cancel_row(this, EnterKey::NoButton);
    Btn_OK = row.ok;
    Btn_Cancel = row.cancel;
    QVBoxLayout* body = body_below_strip(this, Title);
    body->addWidget(CB_NodeState);
    body->addWidget(CB_IdeNum);
    // Stretch factor 1 gives the table all the extra height when the dialog grows. The check boxes
    // and buttons keep their own size.
    body->addWidget(SG_Start, 1);
    body->addLayout(row.layout);
    connect(Btn_OK, &QPushButton::clicked, this, &TFModbusStartAdd_SD::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Set_Lang();
}

void TFModbusStartAdd_SD::Set_Lang() {
    setWindowTitle(qtext(texts_[700]));
    Title->set_caption(texts_[701]);
    CB_NodeState->setText(qtext(texts_[702]));
    CB_IdeNum->setText(qtext(texts_[703]));
    SG_Start->setHorizontalHeaderLabels({qtext(texts_[704]), qtext(texts_[705])});
    Btn_OK->setText(qtext(texts_[706]));
    Btn_Cancel->setText(qtext(texts_[707]));
}

// The rows are replaced, not added: setRowCount sizes the table to ids, and every row gets a fresh
// read-only identification item and an editable "1". A second call therefore resets any registers
// typed before. An empty vector leaves an empty table.
void TFModbusStartAdd_SD::Set_Rows(const std::vector<std::string>& ids) {
    SG_Start->setRowCount(static_cast<int>(ids.size()));
    for (int r = 0; r < SG_Start->rowCount(); ++r) {
        auto* id = new QTableWidgetItem(qtext(ids[static_cast<size_t>(r)]));
        id->setFlags(id->flags() & ~Qt::ItemIsEditable);
        SG_Start->setItem(r, 0, id);
        SG_Start->setItem(r, 1, new QTableWidgetItem(QStringLiteral("1")));
    }
}

// One entry per row in row order, matching the order of the ids given to Set_Rows. Each text is
// trimmed, and a cell that holds no item yields an empty string rather than being skipped, so
// indices stay aligned with the rows.
std::vector<std::string> TFModbusStartAdd_SD::Start_Texts() const {
    std::vector<std::string> texts;
    for (int r = 0; r < SG_Start->rowCount(); ++r) {
        const QTableWidgetItem* item = SG_Start->item(r, 1);
        texts.push_back(item ? item->text().trimmed().toStdString() : std::string());
    }
    return texts;
}

// scan::check_node_start_rows judges every row's text at once. Any message it returns is shown as
// it is, the dialog stays open, and the table keeps what was typed.
void TFModbusStartAdd_SD::Btn_OKClick() {
    if (auto error = scan::check_node_start_rows(Start_Texts(), texts_)) {
        show_error_box(this, *error);
        return;
    }
    accept();
}

namespace {
// Indices into the text table for the key list feature. The three without a comment are the
// prefixes of the list line built by Show_List_State.
constexpr int kTextImport = 850;         // "Import..."
constexpr int kTextKeyListFilter = 851;  // file dialog filter
constexpr int kTextKeyListUnread = 860;  // "The key list could not be read: "
constexpr int kTextKeysInList = 861;
constexpr int kTextKeyFromLine = 862;
constexpr int kTextMeterNotListed = 863;
// An error box shows this many wrong lines at most, then how many more.
constexpr size_t kMostErrorsShown = 10;
}  // namespace

// The dialog is frameless, so it has no title bar and Set_Lang sets no window title. The field
// accepts at most 32 characters and is at least as wide as 34 'D's, so a full key fits with some
// margin. The list line stays hidden until a list with entries is held.
TFInsertKeyWireless::TFInsertKeyWireless(const TextSource& texts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), texts_(texts) {
    setObjectName(QStringLiteral("TFInsertKeyWireless"));
    L_Key = new QLabel(this);
    E_Key = new QLineEdit(this);
    E_Key->setObjectName(QStringLiteral("E_Key"));
    E_Key->setMaxLength(32);
    E_Key->setMinimumWidth(E_Key->fontMetrics().horizontalAdvance(QString(34, QLatin1Char('D'))));
    // Letters are taken in upper case as they are typed.
    connect(E_Key, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited fires only for the user's edits, not for setText, so the setText below does
        // not call this lambda again. The cursor is saved and restored because setText moves it to
        // the end, which would break typing in the middle of the key.
        const int at = E_Key->cursorPosition();
        E_Key->setText(text.toUpper());
        E_Key->setCursorPosition(at);
    });
    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    // OK is the default button, so Enter checks the key. Import is kept from becoming the auto
    // default, so Enter never opens the file dialog when Import has focus.
    Btn_OK->setDefault(true);
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Import = new QPushButton(this);
    Btn_Import->setObjectName(QStringLiteral("Btn_Import"));
    Btn_Import->setAutoDefault(false);
    L_List = new QLabel(this);
    L_List->setObjectName(QStringLiteral("L_List"));
    L_List->hide();
    auto* body = new QVBoxLayout(this);
    auto* strip = new QHBoxLayout;
    strip->addWidget(L_Key);
    strip->addWidget(E_Key, 1);
    strip->addWidget(Btn_OK);
    strip->addWidget(Btn_Cancel);
    strip->addWidget(Btn_Import);
    body->addLayout(strip);
    body->addWidget(L_List);
    connect(Btn_OK, &QPushButton::clicked, this, &TFInsertKeyWireless::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Import, &QPushButton::clicked, this, &TFInsertKeyWireless::Btn_ImportClick);
    Set_Lang();
}

void TFInsertKeyWireless::Set_Lang() {
    L_Key->setText(qtext(texts_[600]));
    Btn_OK->setText(qtext(texts_[601]));
    Btn_Cancel->setText(qtext(texts_[602]));
    Btn_Import->setText(qtext(texts_[kTextImport]));
    // The list line is built from translated texts too, so it is rebuilt on every language change.
    Show_List_State();
}

// scan::check_wireless_key returns a text index for a refused key, not the message itself. The
// index is looked up in texts_ before it is shown.
void TFInsertKeyWireless::Btn_OKClick() {
    if (auto refused = scan::check_wireless_key(E_Key->text().toStdString())) {
        show_error_box(this, texts_[*refused]);
        return;
    }
    accept();
}

// A cancelled file dialog returns an empty name, and then nothing happens. The name goes through
// UTF-8 so that non-ASCII paths survive. The result of Import_Key_List is not used here because
// that method already shows its own errors.
void TFInsertKeyWireless::Btn_ImportClick() {
    const QString file = QFileDialog::getOpenFileName(this, qtext(texts_[kTextImport]), QString(),
                                                      qtext(texts_[kTextKeyListFilter]));
    if (!file.isEmpty()) Import_Key_List(path_from_utf8(file.toUtf8().toStdString()));
}

// The file is read into a local list, and key_list_ is replaced only after both checks pass, so a
// failure keeps the list held before. With line errors the box shows the unread text and the file
// name, then at most kMostErrorsShown lines: for 13 errors that is 10 lines and "(+3)". On
// success, Set_Meter(meter_) applies the new list to the meter already shown.
bool TFInsertKeyWireless::Import_Key_List(const std::filesystem::path& file) {
    scan::KeyList list;
    try {
        list = scan::read_key_list_file(file);
    } catch (const Error& e) {
        // Only Error is caught here. Any other exception thrown by the reader passes on to the
        // caller.
        show_error_box(this, texts_[kTextKeyListUnread] + e.what());
        return false;
    }
    if (!list.errors.empty()) {
        std::string message = texts_[kTextKeyListUnread] + utf8_from_path(file);
        for (size_t i = 0; i < list.errors.size() && i < kMostErrorsShown; ++i)
            message += "\n" + scan::key_list_error_text(list.errors[i], texts_);
        if (list.errors.size() > kMostErrorsShown)
            message += "\n(+" + std::to_string(list.errors.size() - kMostErrorsShown) + ")";
        show_error_box(this, message);
        return false;
    }
    key_list_ = std::move(list);
    Set_Meter(meter_);
    return true;
}

// A listed meter fills the field with its key, masked. For an unlisted meter, a key that came from
// the list is cleared, while a key the user typed stays for reuse, and the field is shown in plain
// text. key_from_list_ then records whether the field now holds a listed key, which decides the
// next call's clearing.
void TFInsertKeyWireless::Set_Meter(const std::string& identification) {
    meter_ = identification;
    const scan::KeyListEntry* entry = key_list_.find(identification);
    if (entry) {
        E_Key->setText(qtext(scan::key_field_text(entry->key)));
        E_Key->setEchoMode(QLineEdit::Password);
    } else if (key_from_list_) {
        // Another meter's key from the list is neither shown nor offered here.
        E_Key->clear();
    }
    if (!entry) E_Key->setEchoMode(QLineEdit::Normal);
    key_from_list_ = entry != nullptr;
    Show_List_State();
}

void TFInsertKeyWireless::Show_List_State() {
    L_List->setVisible(!key_list_.entries.empty());
    if (key_list_.entries.empty()) return;
    std::string text = texts_[kTextKeysInList] + std::to_string(key_list_.entries.size());
    if (!meter_.empty()) {
        const scan::KeyListEntry* entry = key_list_.find(meter_);
        text += " - " + (entry ? texts_[kTextKeyFromLine] + std::to_string(entry->line) : texts_[kTextMeterNotListed]);
    }
    L_List->setText(qtext(text));
}

}  // namespace gatecraft
