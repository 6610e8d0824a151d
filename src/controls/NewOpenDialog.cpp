#include "controls/NewOpenDialog.h"

#include <cstring>

namespace qd {

namespace {

// The places-bar choice of the dialog being executed. The execution routine of the
// platform dialog takes a plain function, so the choice travels through here; it is
// written just before the dialog is shown and read only during that call.
bool gShowPlacesBar = true;

// Turns the record the platform dialog built (the older, shorter form) into the
// extended record and sets its no-places-bar flag from the choice above.
BOOL OpenWithPlacesBarChoice(OPENFILENAMEA* shortRecord) {
    OPENFILENAMEA record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, shortRecord, OPENFILENAME_SIZE_VERSION_400A);
    record.pvReserved = nullptr;
    record.dwReserved = 0;
    record.FlagsEx = gShowPlacesBar ? 0 : OFN_EX_NOPLACESBAR;
    record.lStructSize = sizeof(OPENFILENAMEA);
    const BOOL result = GetOpenFileNameA(&record);
    // The results go back into the caller's record.
    std::memcpy(shortRecord, &record, OPENFILENAME_SIZE_VERSION_400A);
    shortRecord->lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    return result;
}

// Only an NT-family system of version 5 or later knows the extended record.
bool KnowsPlacesBarFlag() {
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT &&
           info.dwMajorVersion >= 5;
}

} // namespace

TNewOpenDialog::TNewOpenDialog(QObject* owner) : TOpenDialog(owner) {}

bool TNewOpenDialog::Execute() {
    if (!KnowsPlacesBarFlag())
        return TOpenDialog::Execute();
    gShowPlacesBar = showPlacesBar_;
    return DoExecute(&OpenWithPlacesBarChoice) != 0;
}

} // namespace qd
