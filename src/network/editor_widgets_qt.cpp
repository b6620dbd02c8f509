// Shared pieces of the network editor's windows.
#include "network/editor_widgets_qt.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>

#include "common/title_strip_qt.h"
#include "common/window_context.h"

namespace gatecraft {

// Every message gets its box before the result is returned, so an accepted verdict that still
// carries messages shows them too.
bool show_verdict(QWidget* parent, const Verdict& verdict) {
    for (const RuleMessage& m : verdict.messages) show_error_box(parent, m.wording);
    return verdict.accepted();
}

QLabel* add_title_strip(QBoxLayout* into, QWidget* parent, const WindowContext& context) {
    auto* strip = new TitleStrip(shown_software_code(context.software_code, context.profile), parent);
    strip->L_Caption->setObjectName(QStringLiteral("L_Title"));
    into->addWidget(strip);
    return strip->L_Caption;
}

// Each call takes the next row, a counter shared with next_row(). With a label and one control,
// the control spans columns 1-2; with no label it spans columns 0-2; with several controls, each
// takes one column after the label.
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
