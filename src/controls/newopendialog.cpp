/*
 * Runs the inherited open dialog, passing the stored places-bar switch.
 */
#include "controls/newopendialog.h"

namespace qd {

TNewOpenDialog::TNewOpenDialog(QObject* owner) : TOpenDialog(owner) {}

bool TNewOpenDialog::Execute() {
    return Run(showPlacesBar_);
}

} // namespace qd
