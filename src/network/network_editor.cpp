// The network editor's state and operations: see network_editor.h.
#include "network/network_editor.h"

#include "common/error.h"
#include "network/network_file.h"

namespace gatecraft {

// Bounds-checks the stored index against the current network, so an index left pointing past a
// shrunken network gives null instead of reaching past the end.
const TNodo* NetworkEditor::selected_node() const {
    const int n = selection_.node;
    return n >= 0 && n < static_cast<int>(network_.size()) ? &network_[n] : nullptr;
}

// Null when no node is selected, or when the variable index is -1 or past the node's Var_List; a
// node selected alone therefore yields null here.
const TVariabile* NetworkEditor::selected_variable() const {
    const TNodo* node = selected_node();
    const int v = selection_.variable;
    return node && v >= 0 && v < static_cast<int>(node->Var_List.size()) ? &node->Var_List[v] : nullptr;
}

void NetworkEditor::select(Selection s) {
    // Cleared first so a refused node leaves nothing selected: with 3 nodes, {5, 0} selects
    // nothing, and {1, 9} selects node 1 alone if it has at most nine variables.
    selection_ = {};
    if (s.node < 0 || s.node >= static_cast<int>(network_.size())) return;
    selection_.node = s.node;
    if (s.variable >= 0 && s.variable < static_cast<int>(network_[s.node].Var_List.size())) {
        selection_.variable = s.variable;
    }
}

void NetworkEditor::open(const std::filesystem::path& mbus_file, int device_variant) {
    // Variant and flags are set before reading, so after a failed read the partial network stands
    // with changed_ false and load_failed_ true.
    device_variant_ = device_variant;
    selection_ = {};
    changed_ = false;
    load_failed_ = false;
    try {
        load_network_into(mbus_file, profile_, network_);
    } catch (const Error&) {
        // Recorded before rethrowing; save() hands this flag on to save_edited_network.
        load_failed_ = true;
        throw;
    }
}

void NetworkEditor::save(const std::filesystem::path& mbus_file) const {
    save_edited_network(network_, profile_, mbus_file, load_failed_);
}

void NetworkEditor::close() {
    network_.clear();
    selection_ = {};
    changed_ = false;
}

RuleContext NetworkEditor::rule_context(const TextSource& texts) const {
    return RuleContext{network_, selection_.node, selection_.variable, profile_, texts, device_variant_};
}

Verdict NetworkEditor::apply_node(const NodeForm& form, const TextSource& texts) {
    // Decided before the rules run, from the same selection the rules read: a node selected with
    // no variable means modify.
    const bool modify = node_button_modifies();
    Verdict verdict = Controllo_Dati_New_Nodo(form.page, rule_context(texts));
    if (!verdict.accepted()) return verdict;
    TNodo node = node_from_form(form, profile_);
    if (modify) {
        // The rebuilt node takes over the old node's variable list, so modifying a node keeps its
        // variables.
        node.Var_List = std::move(network_[selection_.node].Var_List);
        network_[selection_.node] = std::move(node);
    } else {
        network_.push_back(std::move(node));
    }
    changed_ = true;
    return verdict;
}

Verdict NetworkEditor::apply_variable(const VariableForm& form, const TextSource& texts) {
    // Without a selected node, returns an empty Verdict and changes nothing.
    if (!selected_node()) return {};
    const bool modify = variable_button_modifies();
    // Passing !modify as newvar lets Check_Registers skip the variable being modified, so it does
    // not clash with itself.
    Verdict verdict = Controllo_Dati_New_Var(form.page, !modify, rule_context(texts));
    if (!verdict.accepted()) return verdict;
    TVariabile var = variable_from_form(form);
    auto& vars = network_[selection_.node].Var_List;
    if (modify) vars[selection_.variable] = std::move(var);
    else vars.push_back(std::move(var));
    changed_ = true;
    return verdict;
}

void NetworkEditor::delete_selected() {
    if (!selected_node()) return;
    // Kept before erasing, since selection_after_delete needs the position that was removed.
    const Selection deleted = selection_;
    if (deleted.variable < 0) {
        network_.erase(network_.begin() + deleted.node);
    } else {
        // A variable index past the list deletes nothing and leaves the changed flag as it was.
        if (!selected_variable()) return;
        auto& vars = network_[deleted.node].Var_List;
        vars.erase(vars.begin() + deleted.variable);
    }
    changed_ = true;
    // The replacement is computed on the shrunk network; select() then drops any part of it that
    // falls outside.
    select(selection_after_delete(network_, deleted));
}

void NetworkEditor::delete_all() {
    network_.clear();
    selection_ = {};
    changed_ = true;
}

void NetworkEditor::copy_variable(const TextSource& texts) {
    // Two texts: one when no node is selected at all, one when the node index is past the network.
    if (selection_.node < 0) throw Error(texts.text(248));
    if (!selected_variable()) throw Error(texts.text(247));
    copied_variable_ = *selected_variable();
}

void NetworkEditor::copy_node(const TextSource& texts) {
    if (selection_.node < 0) throw Error(texts.text(249));
    if (!selected_node()) throw Error(texts.text(250));
    copied_node_ = node_copy(*selected_node(), profile_);
}

void NetworkEditor::check_variable_paste(const TextSource& texts) const {
    if (!copied_variable_) throw Error(texts.text(251));
    if (!selected_node()) throw Error(texts.text(255));
}

const TVariabile& NetworkEditor::paste_variable(const PasteForm& form, const TextSource& texts) {
    check_variable_paste(texts);
    auto& vars = network_[selection_.node].Var_List;
    vars.push_back(pasted_variable(*copied_variable_, form));
    changed_ = true;
    // The reference points into the node's Var_List and is invalidated by any later growth of that
    // vector.
    return vars.back();
}

const TNodo& NetworkEditor::paste_node(const PasteForm& form) {
    // Needs no selection; this message is fixed English rather than one of the texts.
    if (!copied_node_) throw Error("Nothing copied to paste");
    network_.push_back(pasted_node(*copied_node_, form, profile_));
    changed_ = true;
    // The reference points into network_ and is invalidated when the network grows.
    return network_.back();
}

}  // namespace gatecraft
