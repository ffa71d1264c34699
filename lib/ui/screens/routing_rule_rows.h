// The editable list behind a routing rule screen: the rules and, in the same order, a row per
// rule with an id that stays with it while others come and go and the controller of its text
// field. Changes go through the owning state's setState and are handed to its autosave.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/ui/widgets/settings_autosave.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/text_editing.h"

namespace app {

struct RuleRow {
  int id = 0;
  std::unique_ptr<toolkit::TextEditingController> controller;
};

// The rows alone; RuleRowList below keeps them in step with the rules.
class RuleRows {
 public:
  explicit RuleRows(toolkit::StateBase& state) : state_(state) {}

  size_t size() const { return rows_.size(); }
  const RuleRow& operator[](size_t index) const { return rows_[index]; }
  const RuleRow& at(size_t index) const { return rows_.at(index); }
  std::optional<size_t> indexOf(int id) const;
  // Drops the rows (the state is going away).
  void clear() { rows_.clear(); }

 protected:
  RuleRow makeRow(const std::string& text);
  // Keeps the controllers of removed rows until the frame has let go of their fields.
  void retire(std::vector<RuleRow> rows);

  toolkit::StateBase& state_;
  std::vector<RuleRow> rows_;  // one per entry, same order
  std::vector<RuleRow> retired_;
  int nextId_ = 0;
};

template <typename Entry>
class RuleRowList : public RuleRows {
 public:
  using TextOf = std::function<std::string(const Entry&)>;
  using Autosave = std::function<SettingsAutosave&()>;

  // `entries` must outlive the list; `textOf` gives the text a loaded entry's field starts with.
  RuleRowList(toolkit::StateBase& state, std::vector<Entry>& entries, TextOf textOf, Autosave autosave)
      : RuleRows(state), entries_(entries), textOf_(std::move(textOf)), autosave_(std::move(autosave)) {}

  // Takes `entries` as the whole list, a fresh row each; the old rows are retired. Call it
  // inside setState.
  void load(std::vector<Entry> entries) {
    std::vector<RuleRow> rows;
    for (const Entry& entry : entries) rows.push_back(makeRow(textOf_(entry)));
    retire(std::move(rows_));
    entries_ = std::move(entries);
    rows_ = std::move(rows);
  }

  // A new empty rule at the end. Nothing to save yet: an empty rule is not part of the payload.
  void add() {
    state_.setState([&] {
      entries_.push_back({});
      rows_.push_back({nextId_++, std::make_unique<toolkit::TextEditingController>()});
    });
  }

  void remove(int id) {
    const std::optional<size_t> index = indexOf(id);
    if (!index) return;
    state_.setState([&] {
      entries_.erase(entries_.begin() + std::ptrdiff_t(*index));
      std::vector<RuleRow> removed;
      removed.push_back(std::move(rows_[*index]));
      rows_.erase(rows_.begin() + std::ptrdiff_t(*index));
      retire(std::move(removed));
    });
    autosave_().schedule();
  }

  void change(int id, const std::function<void(Entry&)>& change, toolkit::Duration delay) {
    const std::optional<size_t> index = indexOf(id);
    if (!index) return;
    state_.setState([&] { change(entries_[*index]); });
    autosave_().schedule(delay);
  }

 private:
  std::vector<Entry>& entries_;
  TextOf textOf_;
  Autosave autosave_;
};

}  // namespace app
