// The device-against-project window: see TFCompare_Device.h.
#include "update/TFCompare_Device.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

#include "common/error.h"
#include "common/messages_qt.h"
#include "common/utf8_path.h"
#include "common/window_context.h"
#include "compiler/project_diff.h"

namespace gatecraft {
namespace {

// Keys looked up through context_.text; Set_Lang reads the first four, and compare reads the
// verdict keys and the wording range at the time of each comparison.
constexpr int kTextCompareDevice = 890;
constexpr int kTextImagesReadBack = 891;
constexpr int kTextChooseFiles = 892;
constexpr int kTextClose = 893;
constexpr int kTextNoDifferences = 894;
constexpr int kTextDifferences = 895;
constexpr int kTextGatewayImages = 896;
constexpr int kTextFirstWord = 897;  // 897-907: the words of a difference, in DiffWording's order

// Field i of the wording gets text kTextFirstWord + i, so this array must list DiffWording's
// fields in the order of the text keys; for example, words[2], general_parameter, gets text 899.
compiler::DiffWording wording(const WindowContext& c) {
    compiler::DiffWording w;
    std::string* words[] = {&w.node,           &w.variable,        &w.general_parameter, &w.general_parameters,
                            &w.only_in_project, &w.only_in_gateway, &w.in_project,        &w.in_gateway,
                            &w.none,           &w.set,             &w.differs_not_shown};
    // std::size(words) is 11, so the keys read run from 897 to 907, matching the range noted on
    // kTextFirstWord.
    for (size_t i = 0; i < std::size(words); ++i) *words[i] = c.text(kTextFirstWord + static_cast<int>(i));
    return w;
}

}  // namespace

// The layout, from top to bottom, is the label with the choose button, the label listing the
// chosen files, the difference list, the bold verdict and a right-aligned close button; Set_Lang
// comes last because it writes into the widgets created here.
TFCompare_Device::TFCompare_Device(const WindowContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("TFCompare_Device"));
    auto* root = new QVBoxLayout(this);
    L_Images = new QLabel(this);
    Btn_Choose = new QPushButton(this);
    Btn_Choose->setObjectName(QStringLiteral("Btn_Choose"));
    auto* files_row = new QHBoxLayout;
    files_row->addWidget(L_Images);
    files_row->addWidget(Btn_Choose);
    files_row->addStretch(1);
    root->addLayout(files_row);
    L_Files = new QLabel(this);
    L_Files->setObjectName(QStringLiteral("L_Files"));
    L_Files->setWordWrap(true);
    root->addWidget(L_Files);
    LB_Differences = new QListWidget(this);
    LB_Differences->setObjectName(QStringLiteral("LB_Differences"));
    LB_Differences->setMinimumSize(760, 240);  // a difference is one line
    // The stretch factor of 1 gives the list all the extra height when the window grows.
    root->addWidget(LB_Differences, 1);
    L_Verdict = new QLabel(this);
    L_Verdict->setObjectName(QStringLiteral("L_Verdict"));
    QFont bold = L_Verdict->font();
    bold.setBold(true);
    L_Verdict->setFont(bold);
    root->addWidget(L_Verdict);
    Btn_Close = new QPushButton(this);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    auto* close_row = new QHBoxLayout;
    close_row->addStretch(1);
    close_row->addWidget(Btn_Close);
    root->addLayout(close_row);

    connect(Btn_Choose, &QPushButton::clicked, this, [this] { Btn_ChooseClick(); });
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    Set_Lang();
}

void TFCompare_Device::Set_Lang() {
    setWindowTitle(qtext(context_.text(kTextCompareDevice)));
    L_Images->setText(qtext(context_.text(kTextImagesReadBack)));
    Btn_Choose->setText(qtext(context_.text(kTextChooseFiles)));
    Btn_Close->setText(qtext(context_.text(kTextClose)));
}

// A cancelled file dialog returns an empty list, and the results of the previous comparison stay
// on screen; otherwise each name goes through path_from_utf8 on its UTF-8 form.
void TFCompare_Device::Btn_ChooseClick() {
    const QStringList picked = QFileDialog::getOpenFileNames(
        this, qtext(context_.text(kTextCompareDevice)), QString(),
        qtext(context_.text(kTextGatewayImages)) + QStringLiteral(" (*.bin *.b79);;* (*)"));
    if (picked.isEmpty()) return;
    std::vector<std::filesystem::path> files;
    for (const QString& f : picked) files.push_back(path_from_utf8(f.toStdString()));
    compare(files);
}

// The old list and verdict are cleared before the core runs, so a failed comparison leaves only
// the file names on screen.
void TFCompare_Device::compare(const std::vector<std::filesystem::path>& files) {
    LB_Differences->clear();
    L_Verdict->clear();
    QStringList names;
    for (const auto& f : files) names << qtext(utf8_from_path(f));
    L_Files->setText(names.join(QStringLiteral("\n")));
    std::vector<compiler::Difference> differences;
    // Only gatecraft::Error is caught; in that case the error box takes the verdict's place and
    // the list stays empty.
    try {
        differences = compiler::compare_project_with_image_files(context_.project_folder, files, context_.profile);
    } catch (const Error& e) {
        show_error_box(this, e.what());
        return;
    }
    // The wording is built once per comparison, not once per difference.
    const compiler::DiffWording words = wording(context_);
    for (const compiler::Difference& d : differences) LB_Differences->addItem(qtext(d.text(words)));
    // The count is appended directly to the differences text: three differences give text 895
    // followed by "3".
    L_Verdict->setText(differences.empty()
                           ? qtext(context_.text(kTextNoDifferences))
                           : qtext(context_.text(kTextDifferences) + std::to_string(differences.size())));
}

}  // namespace gatecraft
