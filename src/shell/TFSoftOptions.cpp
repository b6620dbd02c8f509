// The options window.
#include "shell/TFSoftOptions.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "common/button_row_qt.h"
#include "common/messages_qt.h"
#include "common/title_strip_qt.h"
#include "localisation/language_file.h"
#include "shell/app_state.h"
#include "shell/projects.h"
#include "shell/shell_state.h"
#include "shell/soft_options.h"
#include "shell/version_check_qt.h"

namespace gatecraft {

namespace {
// Every flag picture is stretched to this size by setScaledContents, whatever the size of its
// file.
constexpr QSize kFlagSize(64, 42);
}

// change_language is called after a language is picked so the owner can retranslate its own
// windows; check may be null, and then the update check can never start.
TFSoftOptions::TFSoftOptions(AppState& state, std::function<void()> change_language, VersionCheck* check,
                             QWidget* parent)
    : QDialog(parent), state_(state), change_language_(std::move(change_language)), check_(check) {
    setObjectName(QStringLiteral("TFSoftOptions"));
    auto* root = new QVBoxLayout(this);

    // FormCreate
    auto* title = new TitleStrip(shown_software_code(state_.software_code, state_.profile), this);
    L_SW_Code = title->L_SW_Code;
    L_Caption = title->L_Caption;
    root->addWidget(title);

    PC_Options = new QTabWidget(this);
    PC_Options->setObjectName(QStringLiteral("PC_Options"));
    root->addWidget(PC_Options, 1);

    TS_Language = new QWidget;
    TS_Language->setObjectName(QStringLiteral("TS_Language"));
    auto* lang = new QVBoxLayout(TS_Language);
    L_Sel_Lang = new QLabel(TS_Language);
    QFont bold = L_Sel_Lang->font();
    bold.setBold(true);
    L_Sel_Lang->setFont(bold);
    lang->addWidget(L_Sel_Lang);
    auto* grid = new QGridLayout;
    // Slot k sits in column k % 3, its picture on row (k / 3) * 2 and its name on the row below;
    // slot 4 gives column 1 with picture row 2 and name row 3.
    for (int k = 0; k < kLanguagesPerPage; ++k) {
        I_L[k] = new QLabel(TS_Language);
        I_L[k]->setObjectName(QStringLiteral("I_L%1").arg(k + 1));
        I_L[k]->setFixedSize(kFlagSize);
        I_L[k]->setScaledContents(true);
        L_L[k] = new QLabel(TS_Language);
        L_L[k]->setObjectName(QStringLiteral("L_L%1").arg(k + 1));
        L_L[k]->setAlignment(Qt::AlignHCenter);
        for (QLabel* l : {I_L[k], L_L[k]}) {
            l->setCursor(Qt::PointingHandCursor);
            // QLabel has no click signal, so releases on both the picture and the name of a slot
            // are caught in eventFilter.
            l->installEventFilter(this);
        }
        const int column = k % 3, row = (k / 3) * 2;
        grid->addWidget(I_L[k], row, column, Qt::AlignHCenter);
        grid->addWidget(L_L[k], row + 1, column, Qt::AlignHCenter);
    }
    lang->addLayout(grid);
    lang->addStretch(1);
    L_Page_Lang = new QLabel(TS_Language);
    L_Page_Lang->setObjectName(QStringLiteral("L_Page_Lang"));
    Btn_Prev = new QPushButton(TS_Language);
    Btn_Next = new QPushButton(TS_Language);
    auto* paging = new QHBoxLayout;
    paging->addWidget(Btn_Prev);
    paging->addStretch(1);
    paging->addWidget(L_Page_Lang);
    paging->addStretch(1);
    paging->addWidget(Btn_Next);
    lang->addLayout(paging);
    // Added with empty text: Set_Lang fills in the captions of both tabs.
    PC_Options->addTab(TS_Language, QString());

    TS_Con_Options = new QWidget;
    TS_Con_Options->setObjectName(QStringLiteral("TS_Con_Options"));
    auto* con = new QVBoxLayout(TS_Con_Options);
    CB_En_Con = new QCheckBox(TS_Con_Options);
    CB_Update = new QCheckBox(TS_Con_Options);
    Btn_Check_Update = new QPushButton(TS_Con_Options);
    LL_Check_Update = new QLabel(TS_Con_Options);
    LL_Check_Update->setObjectName(QStringLiteral("LL_Check_Update"));
    con->addWidget(CB_En_Con);
    con->addWidget(CB_Update);
    auto* check_row = new QHBoxLayout;
    check_row->addWidget(Btn_Check_Update);
    check_row->addWidget(LL_Check_Update, 1);
    con->addLayout(check_row);
    con->addStretch(1);
    // The private-label profiles have no connection to the maker's server.
    if (has_connection_page(state_.profile)) PC_Options->addTab(TS_Con_Options, QString());
    else TS_Con_Options->hide();

    // OK is connected below to Btn_OKClick, not to accept directly, so the choices are copied into
    // state_ before the dialog closes.
    const OkCancelRow buttons = make_ok_cancel_row(this, EnterKey::PressesOk);
    Btn_OK = buttons.ok;
    Btn_Cancel = buttons.cancel;
    root->addLayout(buttons.layout);

    connect(Btn_Prev, &QPushButton::clicked, this, [this] { Btn_NextClick(false); });
    connect(Btn_Next, &QPushButton::clicked, this, [this] { Btn_NextClick(true); });
    connect(CB_En_Con, &QCheckBox::clicked, this, [this] { Update_CheckBox(); });
    connect(CB_Update, &QCheckBox::clicked, this, [this] { Update_CheckBox(); });
    connect(Btn_Check_Update, &QPushButton::clicked, this, [this] { Btn_Check_UpdateClick(); });
    connect(LL_Check_Update, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    connect(Btn_OK, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The client is shared with the main window, so this slot also receives the answers to its
    // timed checks; show_check_answer drops them.
    if (check_) connect(check_, &VersionCheck::finished, this, [this](bool newer) { show_check_answer(newer); });
    Set_Lang();
    resize(440, 380);
}

void TFSoftOptions::Set_Lang() {
    const TextTable& t = state_.texts;
    setWindowTitle(qtext(t[38]));
    L_Caption->setText(qtext(t[39]));
    PC_Options->setTabText(0, qtext(t[40]));
    // The connection tab exists only when has_connection_page allowed it, so tab 1 is renamed only
    // when it is present.
    if (PC_Options->count() > 1) PC_Options->setTabText(1, qtext(t[41]));
    L_Sel_Lang->setText(qtext(t[42] + Language_In_Use));
    // The page label is text 43, the current page, text 44 and then the page count, for example
    // page 2 of 3.
    L_Page_Lang->setText(qtext(t[43] + std::to_string(Show_Page) + t[44] +
                               std::to_string(lang_page_count(SL_Languages.size()))));
    Btn_Prev->setText(qtext(t[45]));
    Btn_Next->setText(qtext(t[46]));
    CB_En_Con->setText(qtext(t[47]));
    CB_Update->setText(qtext(t[48]));
    Btn_Check_Update->setText(qtext(t[49]));
    Btn_OK->setText(qtext(t[50]));
    Btn_Cancel->setText(qtext(t[51]));
}

void TFSoftOptions::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Everything is reloaded from state_ on each show, so edits left by a Cancel reappear as the
// stored values the next time the dialog opens.
void TFSoftOptions::FormShow() {
    Language_In_Use = state_.language;
    Create_Lang_List();
    LL_Check_Update->hide();
    // Clearing the flag means the answer to a check started during an earlier showing is ignored.
    check_asked_ = false;
    PC_Options->setCurrentWidget(TS_Language);
    CB_En_Con->setChecked(state_.use_internet);
    CB_Update->setChecked(state_.check_update);
    Update_CheckBox();
}

void TFSoftOptions::Create_Lang_List() {
    SL_Languages = gatecraft::Create_Lang_List(state_.language_folder);
    // Rebuilding the list always goes back to page 1, so the page number cannot point past the end
    // of a shorter list.
    Show_Page = 1;
    Update_Lang_Page(Show_Page);
}

void TFSoftOptions::Update_Lang_Page(int Num_Page) {
    const LangPage page = lang_page(SL_Languages, state_.language_folder, Num_Page, state_.texts);
    L_Sel_Lang->setText(qtext(state_.texts[42] + Language_In_Use));
    L_Page_Lang->setText(qtext(page.page_text));
    Btn_Prev->setVisible(page.prev_visible);
    Btn_Next->setVisible(page.next_visible);
    for (size_t k = 0; k < page.entries.size(); ++k) {
        const LangSlot& slot = page.entries[k];
        L_L[k]->setVisible(slot.visible);
        L_L[k]->setText(qtext(slot.name));
        // An empty path gives a null pixmap, and so does a file that fails to load; either way the
        // picture stays hidden while the name is still shown.
        const QPixmap picture = slot.picture.empty() ? QPixmap() : QPixmap(qtext(utf8_from_path(slot.picture)));
        I_L[k]->setPixmap(picture);
        I_L[k]->setVisible(slot.visible && !picture.isNull());
    }
}

void TFSoftOptions::Btn_NextClick(bool forward) {
    Show_Page = turn_page(Show_Page, lang_page_count(SL_Languages.size()), forward);
    Update_Lang_Page(Show_Page);
}

// A release on either the picture or the name of slot k picks that slot and is consumed; all other
// events go on to the default handling.
bool TFSoftOptions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int k = 0; k < kLanguagesPerPage; ++k) {
            if (watched == I_L[k] || watched == L_L[k]) {
                LangClick(k);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFSoftOptions::LangClick(int slot) {
    const std::string picked = L_L[static_cast<size_t>(slot)]->text().toStdString();
    // A slot whose label has no text carries no language, so a click on it does nothing.
    if (picked.empty()) return;
    if (!ask_confirmation(this, language_question(state_.texts, Language_In_Use, picked))) return;
    // The table changes now; the stored language only on OK. A file deleted
    // since the list was built gives English.
    Language_In_Use = load_language(state_.texts, state_.language_folder, picked);
    // The owner's windows are retranslated first, then this dialog, so all of them show the new
    // table before the user presses OK or Cancel.
    if (change_language_) change_language_();
    Set_Lang();
    L_Sel_Lang->setText(qtext(state_.texts[42] + Language_In_Use));
}

void TFSoftOptions::Update_CheckBox() {
    // connection_enabling decides, from both boxes together, whether the update box and the check
    // button can be used.
    const ConnectionEnabling e = connection_enabling(CB_En_Con->isChecked(), CB_Update->isChecked());
    CB_Update->setEnabled(e.update_box);
    Btn_Check_Update->setEnabled(e.check_button);
}

void TFSoftOptions::Btn_Check_UpdateClick() {
    if (!check_) return;
    check_asked_ = true;
    Btn_Check_Update->setEnabled(false);  // until the server answers or the check times out
    check_->start();
}

void TFSoftOptions::show_check_answer(bool newer) {
    // Only an answer to a check started from this dialog is shown; once shown, the flag is
    // cleared, so a second answer is ignored.
    if (!check_asked_) return;
    check_asked_ = false;
    Update_CheckBox();
    if (newer) {
        // The newer-version answer is a link, which is opened in the browser through the
        // linkActivated handler; the other answer is set as plain text so it is never read as
        // markup.
        LL_Check_Update->setTextFormat(Qt::RichText);
        LL_Check_Update->setText(qtext(update_link_html(state_.profile, state_.texts[52])));
    } else {
        LL_Check_Update->setTextFormat(Qt::PlainText);
        LL_Check_Update->setText(qtext(state_.texts[53]));
    }
    LL_Check_Update->show();
}

void TFSoftOptions::Btn_OKClick() {
    // These three values reach state_ only here; Cancel leaves all three unchanged.
    state_.language = Language_In_Use;
    state_.use_internet = CB_En_Con->isChecked();
    state_.check_update = CB_Update->isChecked();
    // The main window re-arms its update timer and saves the settings.
    accept();
}

}  // namespace gatecraft
