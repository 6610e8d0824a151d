/*
 * Copies state between persistent objects by letting the source decide, and keeps an owner tree of
 * components. Each component registers with its owner when it is built. When destroyed, it deletes
 * the components it owns, newest first, and then unregisters from its owner.
 */
#include "archiver/component.h"

#include <algorithm>

#include "platform/exceptions.h"

namespace qd {

void TPersistent::Assign(const TPersistent& source) {
    source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& dest) const {
    throw EConvertError(
        QD_TR("Archiver", "Cannot assign a %1 to a %2").Arg(ClassName()).Arg(dest.ClassName()));
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_)
        owner_->InsertComponent(this);
}

TComponent::~TComponent() {
    // Owned components go first, the most recently added first.
    while (!components_.empty()) {
        TComponent* child = components_.back();
        components_.pop_back();
        // Cleared before the delete so that the child's destructor does not call RemoveComponent
        // on this owner.
        child->owner_ = nullptr;
        delete child;
    }
    if (owner_)
        owner_->RemoveComponent(this);
}

void TComponent::Loaded() {
    loading_ = false;
}

void TComponent::InsertComponent(TComponent* child) {
    components_.push_back(child);
}

void TComponent::RemoveComponent(TComponent* child) {
    components_.erase(std::remove(components_.begin(), components_.end(), child),
                      components_.end());
}

} // namespace qd
