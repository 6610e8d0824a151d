// ShowMessage and MessageDlg through one service. The Qt layer installs a presenter that
// shows a QMessageBox; tests install a responder that answers without a person. With
// neither, the text goes to standard error and the answer is mrNo (mrOk for OK only).
#pragma once
#include <functional>
#include <string>

namespace qd {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// kind, text, buttons -> the modal result.
using MessageResponder =
    std::function<int(TMsgDlgType type, const std::string& text, unsigned buttons)>;

void ShowMessage(const std::string& text);
int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons);
// Install (or with nullptr remove) the responder used instead of a message box.
void SetMessageResponder(MessageResponder responder);
// Installed by the Qt layer; used when no responder is set.
void SetMessagePresenter(MessageResponder presenter);
// The presenter installed now (empty when none), so that a window can put it back.
MessageResponder MessagePresenter();

} // namespace qd
