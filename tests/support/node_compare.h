/*
 * Checks a cloned node tree by running a table of named predicates on each pair of nodes, then
 * descending into the children in step. The checks are non-fatal expectations, so one call reports
 * each differing field along with the path to its node. A field that copies start to carry over
 * needs a row in the table, or a difference in it goes unnoticed.
 */
#pragma once
// Compares a template copy with its template, node for node, field for field.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/node.h"

namespace ma::testing_support {

// Every field of the node that a copy carries over, as a row: what the template has and how
// the copy is told to have the same.
struct Field {
    // Appears in the failure message after the node's path.
    const char* name;
    // Called with the template first and the copy second.
    std::function<bool(const Node&, const Node&)> same;
};

// The table is built on the first call and then shared, so the recursive walk does not rebuild it
// for each node. Click handlers are compared only as set or unset, and children and behaviours
// only by number. What the children contain is left to expectSameTree.
inline const std::vector<Field>& copiedFields() {
    static const std::vector<Field> fields = {
        {"name", [](const Node& a, const Node& b) { return a.name == b.name; }},
        {"kind", [](const Node& a, const Node& b) { return a.kind == b.kind; }},
        {"tag", [](const Node& a, const Node& b) { return a.tag == b.tag; }},
        {"position", [](const Node& a, const Node& b) { return a.position == b.position; }},
        {"rotation", [](const Node& a, const Node& b) { return a.rotation == b.rotation; }},
        {"scale", [](const Node& a, const Node& b) { return a.scale == b.scale; }},
        {"size", [](const Node& a, const Node& b) { return a.size == b.size; }},
        {"visual", [](const Node& a, const Node& b) { return a.visual == b.visual; }},
        {"color", [](const Node& a, const Node& b) { return a.color == b.color; }},
        {"sprite", [](const Node& a, const Node& b) { return a.sprite == b.sprite; }},
        {"cornerRadius",
         [](const Node& a, const Node& b) { return a.cornerRadius == b.cornerRadius; }},
        {"fill", [](const Node& a, const Node& b) { return a.fill == b.fill; }},
        {"sortOrder", [](const Node& a, const Node& b) { return a.sortOrder == b.sortOrder; }},
        {"hasText", [](const Node& a, const Node& b) { return a.hasText == b.hasText; }},
        {"text", [](const Node& a, const Node& b) { return a.text == b.text; }},
        {"fontSize", [](const Node& a, const Node& b) { return a.fontSize == b.fontSize; }},
        {"textColor", [](const Node& a, const Node& b) { return a.textColor == b.textColor; }},
        {"textAlign", [](const Node& a, const Node& b) { return a.textAlign == b.textAlign; }},
        {"textWrap", [](const Node& a, const Node& b) { return a.textWrap == b.textWrap; }},
        {"raycastTarget",
         [](const Node& a, const Node& b) { return a.raycastTarget == b.raycastTarget; }},
        {"onClick", [](const Node& a, const Node& b) { return !a.onClick == !b.onClick; }},
        {"interactable",
         [](const Node& a, const Node& b) { return a.interactable == b.interactable; }},
        {"active", [](const Node& a, const Node& b) { return a.activeSelf() == b.activeSelf(); }},
        {"child count",
         [](const Node& a, const Node& b) { return a.childCount() == b.childCount(); }},
        {"behaviour count",
         [](const Node& a, const Node& b) {
             return a.behaviours().size() == b.behaviours().size();
         }},
    };
    return fields;
}

// Walks template and copy side by side, parents first.
inline void expectSameTree(const Node& tpl, const Node& copy, const std::string& where) {
    // A copy that was really the template itself would pass every row of the table, so the
    // addresses are compared first.
    EXPECT_NE(&tpl, &copy) << where;
    for (const Field& f : copiedFields()) EXPECT_TRUE(f.same(tpl, copy)) << where << ": " << f.name;
    // Stops at the shorter child list to keep both indexes in range. With 3 children against 2 it
    // visits the first two, and the missing one has already been reported by the "child count"
    // row.
    for (size_t i = 0; i < tpl.childCount() && i < copy.childCount(); ++i) {
        // The copied child must hang under the copied parent; a link still pointing into the
        // template would not show up in any table row.
        EXPECT_EQ(copy.child(i)->parent(), &copy) << where;
        // The path grows with the template's names, such as `menu` to `menu/title`, so it stays
        // readable even when the copy's name is what differs.
        expectSameTree(*tpl.child(i), *copy.child(i), where + "/" + tpl.child(i)->name);
    }
}

}  // namespace ma::testing_support
