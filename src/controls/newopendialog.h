// TNewOpenDialog: the platform's file-open dialog with a switch for the places bar
// (the column of location shortcuts at the dialog's left edge).
#pragma once
#include "platform/qt/opendialog.h"

namespace qd {

class TNewOpenDialog : public TOpenDialog {
    Q_OBJECT
public:
    explicit TNewOpenDialog(QObject* owner = nullptr);

    bool ShowPlacesBar() const { return showPlacesBar_; }
    void SetShowPlacesBar(bool on) { showPlacesBar_ = on; }

    // Shows the modal dialog; true when the user confirmed a choice (FileName and
    // Files then hold it), false when cancelled or when it could not be shown.
    bool Execute() override;

private:
    bool showPlacesBar_ = true;
};

} // namespace qd
