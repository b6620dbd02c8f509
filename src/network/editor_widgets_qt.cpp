// Shared pieces of the network editor's windows.
#include "network/editor_widgets_qt.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QString>

#include "common/profile.h"
#include "shell/app_state.h"

namespace gatecraft {

bool show_verdict(QWidget* parent, const Verdict& verdict) {
    for (const RuleMessage& m : verdict.messages) show_error_box(parent, m.wording);
    return verdict.accepted();
}

QLabel* add_title_strip(QBoxLayout* into, QWidget* parent, const AppState& state) {
    auto* strip = new QHBoxLayout;
    auto* code = new QLabel(parent);
    code->setObjectName("L_SW_Code");
    code->setText(QString::fromStdString(state.software_code.empty()
                                             ? std::string(profile_info(state.profile).software_code)
                                             : state.software_code));
    QFont big = code->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    code->setFont(big);
    auto* title = new QLabel(parent);
    title->setObjectName("L_Title");
    strip->addWidget(code);
    strip->addSpacing(12);
    strip->addWidget(title, 1);
    into->addLayout(strip);
    return title;
}

std::vector<QWidget*> PageGrid::add(QWidget* label, std::initializer_list<QWidget*> controls) {
    std::vector<QWidget*> row;
    const int r = row_++;
    int column = 0;
    if (label) {
        grid_->addWidget(label, r, column++);
        row.push_back(label);
    }
    // A lone control takes the rest of the row.
    const int span = controls.size() == 1 ? (label ? 2 : 3) : 1;
    for (QWidget* w : controls) {
        grid_->addWidget(w, r, column, 1, span);
        column += span;
        row.push_back(w);
    }
    return row;
}

}  // namespace gatecraft
