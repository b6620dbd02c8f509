// The network editor's working state and operations, without a window: the
// network being edited (`Nodi_List`), the selection (`IND_NODO`, `IND_VAR`),
// the two copy buffers, the changed flag (`Is_Change`) and the project's
// device variant (`App_Serie_B2_430`). TFMeter_Bus keeps the widgets, gathers
// the pages into forms, calls one operation and shows its verdict or error.
//
// Operations that the rules refuse return the rules' verdict and change
// nothing; operations that cannot be done (a field that is not a number, no
// selection, nothing copied) throw gatecraft::Error with the text to show and
// change nothing either.
#pragma once

#include <filesystem>
#include <optional>

#include "common/text_source.h"
#include "network/editor_pages.h"
#include "network/network_model.h"
#include "network/network_rules.h"

namespace gatecraft {

class NetworkEditor {
public:
    explicit NetworkEditor(int profile) : profile_(profile) {}

    int profile() const { return profile_; }
    const Network& network() const { return network_; }
    Selection selection() const { return selection_; }
    bool changed() const { return changed_; }
    int device_variant() const { return device_variant_; }
    bool load_failed() const { return load_failed_; }
    const std::optional<TVariabile>& copied_variable() const { return copied_variable_; }
    const std::optional<TNodo>& copied_node() const { return copied_node_; }

    // The selected node, or null; the selected variable, or null.
    const TNodo* selected_node() const;
    const TVariabile* selected_variable() const;
    // What the node and variable buttons do: modify the selection, or add.
    bool node_button_modifies() const { return selected_node() && !selected_variable(); }
    bool variable_button_modifies() const { return selected_variable() != nullptr; }

    // A selection outside the network selects nothing (or the node alone).
    void select(Selection s);

    // Starts an editing session: the device variant, then the file's network.
    // A file that cannot be read leaves the nodes read before the failure and
    // throws; the next save keeps the unreadable file aside. Unchanged after.
    void open(const std::filesystem::path& mbus_file, int device_variant);
    // OK: saves the network atomically (see save_edited_network). On failure
    // throws and keeps everything for another try.
    void save(const std::filesystem::path& mbus_file) const;
    // After a save: nothing in the editor but the copy buffers.
    void close();

    // The context the rules read (network, selection, profile, variant).
    RuleContext rule_context(const TextSource& texts) const;

    // Add or modify a node (the node button): modifies the selected node (its
    // variables stay) or appends one. Returns the rules' verdict.
    Verdict apply_node(const NodeForm& form, const TextSource& texts);
    // Add or modify a variable of the selected node (the variable button).
    Verdict apply_variable(const VariableForm& form, const TextSource& texts);

    // Deletes the selected variable or node and selects what takes its place.
    void delete_selected();
    // Deletes every node (no node selected).
    void delete_all();

    // The copy buffers. Without a fitting selection: Error with texts 247-250.
    void copy_variable(const TextSource& texts);
    void copy_node(const TextSource& texts);
    // Whether a variable can be pasted now (texts 251 and 255 when not).
    void check_variable_paste(const TextSource& texts) const;
    // The paste dialog's OK: appends the copy with the dialog's registers.
    const TVariabile& paste_variable(const PasteForm& form, const TextSource& texts);
    const TNodo& paste_node(const PasteForm& form);


private:
    int profile_;
    Network network_;
    Selection selection_;
    std::optional<TVariabile> copied_variable_;
    std::optional<TNodo> copied_node_;
    bool changed_ = false;
    bool load_failed_ = false;
    int device_variant_ = 0;
};

}  // namespace gatecraft
