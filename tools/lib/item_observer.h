// tools/lib/item_observer.h - collects the items a parse meets on this thread while it lives.
#ifndef KELP_TOOLS_ITEM_OBSERVER_H
#define KELP_TOOLS_ITEM_OBSERVER_H

#include <utility>
#include <vector>

#include "syntax/item.h"

namespace kelp {

struct ObservedItem {
  syntax::ItemKind kind;
  syntax::TokenRange range;
};

// Appends every struct, enum, union and function item with a body parsed on this
// thread to `items`, in the order their parse ends (an inner item before the one holding it).
class ItemObserver final : public syntax::ItemListener {
 public:
  explicit ItemObserver(std::vector<ObservedItem>& items)
      : items_(&items), previous_(syntax::set_item_listener(this)) {}
  ~ItemObserver() { syntax::set_item_listener(previous_); }
  ItemObserver(const ItemObserver&) = delete;
  ItemObserver& operator=(const ItemObserver&) = delete;

  void on_item(syntax::ItemKind kind, const syntax::TokenRange& range) override {
    items_->push_back(ObservedItem{kind, range});
  }

 private:
  std::vector<ObservedItem>* items_;
  syntax::ItemListener* previous_;
};

}  // namespace kelp

#endif
