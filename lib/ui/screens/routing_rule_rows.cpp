/*
 * Finds rows by id, gives new rows ids that are not reused within the list, and puts off
 * destroying removed text controllers until after the frame.
 */
#include "lib/ui/screens/routing_rule_rows.h"

#include "toolkit/widgets/binding.h"

namespace app {

using namespace toolkit;

std::optional<size_t> RuleRows::indexOf(int id) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) return i;
  }
  return std::nullopt;
}

RuleRow RuleRows::makeRow(const std::string& text) {
  return {nextId_++, std::make_unique<TextEditingController>(text)};
}

void RuleRows::retire(std::vector<RuleRow> rows) {
  if (rows.empty()) return;
  // Rows already waiting mean a callback is pending, and it will clear the new ones as well.
  const bool scheduled = !retired_.empty();
  for (RuleRow& row : rows) retired_.push_back(std::move(row));
  if (scheduled) return;
  // The callback may run after the state is gone, and this list with it; the token is checked
  // before this is touched.
  const LifetimeToken alive = state_.lifetime();
  WidgetsBinding::instance().addPostFrameCallback([this, alive](Duration) {
    if (alive.alive()) retired_.clear();
  });
}

}  // namespace app
