// A small Qt-free component model for the archiver layer: assignable persistent objects
// and components with an owner, the loading and designing states and a Loaded() hook.
#pragma once
#include <string>
#include <vector>

#include "platform/componentstate.h"

namespace qd {

// An object whose state can be copied from another object by Assign.
class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual std::string ClassName() const { return "TPersistent"; }
    // Copies the state of source into this object. The source decides (AssignTo);
    // classes that cannot be copied into each other raise EConvertError.
    virtual void Assign(const TPersistent& source);

protected:
    // Copies this object into dest; the default refuses with EConvertError
    // "Cannot assign a <source class> to a <destination class>".
    virtual void AssignTo(TPersistent& dest) const;
};

// A component: owned by another component (or by nobody), destroyed with its owner.
class TComponent : public TPersistent, public TComponentState {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string ClassName() const override { return "TComponent"; }
    TComponent* Owner() const { return owner_; }
    const std::vector<TComponent*>& Components() const { return components_; }

    // Called after the properties were read from a stored form; ends the loading state.
    virtual void Loaded();

private:
    void InsertComponent(TComponent* child);
    void RemoveComponent(TComponent* child);

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
};

} // namespace qd
