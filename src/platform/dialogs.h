// ShowMessage and MessageDlg through one service. The Qt layer installs a presenter that
// shows a QMessageBox in the user's language; tests install a responder that answers
// without a person. With neither, the text goes to standard error and the answer is mrNo
// (mrOk for OK only).
#pragma once
#include <functional>
#include <string>

#include "platform/uitext.h"

namespace qd {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// kind, text in its source language, buttons -> the modal result.
using MessageResponder =
    std::function<int(TMsgDlgType type, const std::string& text, unsigned buttons)>;
// kind, text to put into the user's language, buttons -> the modal result.
using MessageShower = std::function<int(TMsgDlgType type, const UiText& text, unsigned buttons)>;

// A text of ours, shown in the user's language.
void ShowMessage(const UiText& text);
int MessageDlg(const UiText& text, TMsgDlgType type, unsigned buttons);
// A text shown as it is (a system's message, a path, a text translated already).
void ShowMessage(const std::string& text);
int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons);
// Install (or with nullptr remove) the responder used instead of a message box. It is
// given the text in its source language.
void SetMessageResponder(MessageResponder responder);
// Installed by the Qt layer; used when no responder is set.
void SetMessagePresenter(MessageShower presenter);
// The presenter installed now (empty when none), so that a window can put it back.
MessageShower MessagePresenter();

} // namespace qd
