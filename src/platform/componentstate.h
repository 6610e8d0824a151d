// The two states a component can be in apart from normal running: loading (its
// properties are being read from a stored form description, so setters only store and
// nothing is shown yet) and designing (it is being edited in a form designer, so it
// reaches for no shell, hook or caret). The archiver's components, the tray icon and the
// numeric edit share this one pair of flags.
#pragma once

namespace qd {

class TComponentState {
public:
    // True while the properties are being read from a stored form.
    bool Loading() const { return loading_; }
    // The form reader sets the loading state before it reads the properties and ends
    // it when all are read; tests set both states directly.
    void SetLoading(bool value) { loading_ = value; }
    // True while the component is being edited in a designer.
    bool Designing() const { return designing_; }
    void SetDesigning(bool value) { designing_ = value; }

protected:
    bool loading_ = false;
    bool designing_ = false;
};

} // namespace qd
