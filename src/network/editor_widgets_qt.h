// Pieces the network editor and its paste dialog share: a verdict shown as
// error boxes, the title strip and the grid of labelled rows.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "common/messages_qt.h"
#include "network/network_rules.h"

class QBoxLayout;
class QGridLayout;
class QLabel;
class QWidget;

namespace gatecraft {

class WindowContext;

// Each message of a verdict in order, one error box each; true when accepted.
bool show_verdict(QWidget* parent, const Verdict& verdict);

// The common title strip added to `into`, its caption named L_Title; returns
// the caption, which shows the window's title.
QLabel* add_title_strip(QBoxLayout* into, QWidget* parent, const WindowContext& context);

// Rows of a form: a label in column 0 (or none) and the controls after it.
class PageGrid {
public:
    explicit PageGrid(QGridLayout* grid) : grid_(grid) {}
    // Returns the row's widgets, to show and hide them together.
    std::vector<QWidget*> add(QWidget* label, std::initializer_list<QWidget*> controls);
    QGridLayout* grid() const { return grid_; }
    int next_row() { return row_++; }

private:
    QGridLayout* grid_;
    int row_ = 0;
};

}  // namespace gatecraft
