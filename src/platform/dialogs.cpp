#include "dialogs.h"

#include <cstdio>
#include <mutex>

namespace qd {
namespace {
std::mutex g_mutex;
MessageResponder g_responder;
MessageResponder g_presenter;

int Ask(TMsgDlgType type, const std::string& text, unsigned buttons) {
    MessageResponder handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_responder ? g_responder : g_presenter;
    }
    if (handler)
        return handler(type, text, buttons);
    std::fprintf(stderr, "%s\n", text.c_str());
    return (buttons & mbYes) ? mrNo : mrOk;
}
} // namespace

void ShowMessage(const std::string& text) {
    Ask(TMsgDlgType::mtCustom, text, mbOK);
}

int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) {
    return Ask(type, text, buttons);
}

void SetMessageResponder(MessageResponder responder) {
    std::lock_guard lock(g_mutex);
    g_responder = std::move(responder);
}

void SetMessagePresenter(MessageResponder presenter) {
    std::lock_guard lock(g_mutex);
    g_presenter = std::move(presenter);
}

MessageResponder MessagePresenter() {
    std::lock_guard lock(g_mutex);
    return g_presenter;
}

} // namespace qd
