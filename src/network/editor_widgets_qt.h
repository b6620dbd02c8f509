// Pieces the network editor and its paste dialog share: message boxes of the
// same kinds as the rest of the configurator (an error box with OK for a
// refused value or a failed file operation, a warning question with Yes and
// No for a confirmation), the title strip and the grid of labelled rows.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "network/network_rules.h"

class QBoxLayout;
class QGridLayout;
class QLabel;
class QWidget;

namespace gatecraft {

struct AppState;

void editor_error_box(QWidget* parent, const std::string& text);

// Each message of a verdict in order, one error box each; true when accepted.
bool show_verdict(QWidget* parent, const Verdict& verdict);

// True on Yes.
bool editor_question(QWidget* parent, const std::string& text);

// The software code in large type and the window's title beside it, added to
// `into`; returns the title label.
QLabel* add_title_strip(QBoxLayout* into, QWidget* parent, const AppState& state);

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
