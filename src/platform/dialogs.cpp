/*
 * Sends each message call through Ask, which picks one handler per call: the installed responder,
 * else the installed presenter, else standard error. Both handlers live in globals guarded by one
 * mutex; the setters replace them at any time, and Ask copies them before use.
 */
#include "dialogs.h"

#include <cstdio>
#include <mutex>

namespace qd {
namespace {
std::mutex g_mutex;
MessageResponder g_responder;
MessageShower g_presenter;

int Ask(TMsgDlgType type, const UiText& text, unsigned buttons) {
    MessageResponder responder;
    MessageShower presenter;
    {
        // The handlers are copied under the lock and called after it is released, so a handler may
        // block on a dialog or install another handler without deadlocking on g_mutex.
        std::lock_guard lock(g_mutex);
        responder = g_responder;
        presenter = g_presenter;
    }
    if (responder)
        return responder(type, text.Text(), buttons);
    if (presenter)
        return presenter(type, text, buttons);
    std::fprintf(stderr, "%s\n", text.Text().c_str());
    // With no handler, mbYes|mbNo gives mrNo (7), while mbOK alone or mbOK|mbCancel gives mrOk
    // (1).
    return (buttons & mbYes) ? mrNo : mrOk;
}
} // namespace

void ShowMessage(const UiText& text) {
    Ask(TMsgDlgType::mtCustom, text, mbOK);
}

int MessageDlg(const UiText& text, TMsgDlgType type, unsigned buttons) {
    return Ask(type, text, buttons);
}

void ShowMessage(const std::string& text) {
    Ask(TMsgDlgType::mtCustom, UiText::Value(text), mbOK);
}

int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) {
    return Ask(type, UiText::Value(text), buttons);
}

void SetMessageResponder(MessageResponder responder) {
    std::lock_guard lock(g_mutex);
    g_responder = std::move(responder);
}

void SetMessagePresenter(MessageShower presenter) {
    std::lock_guard lock(g_mutex);
    g_presenter = std::move(presenter);
}

MessageShower MessagePresenter() {
    std::lock_guard lock(g_mutex);
    return g_presenter;
}

} // namespace qd
