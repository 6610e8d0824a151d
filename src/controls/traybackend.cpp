#include "controls/traybackend.h"

#include "controls/traysni.h"
#include "controls/trayxembed.h"

#include <QCursor>

namespace qd {
namespace {

// The desktop's own notification area: StatusNotifierItem while a watcher runs on the
// session bus, else XEmbed while an X tray manager runs. The icon moves to the other
// protocol when the one that shows it goes away and the other is there, and to
// StatusNotifierItem when a watcher appears.
class DesktopTrayBackend : public TrayBackend {
public:
    DesktopTrayBackend() : sni_(MakeSniBackend()), xembed_(MakeXEmbedBackend()) {
        for (TrayBackend* b : {sni_.get(), xembed_.get()}) {
            if (!b)
                continue;
            connect(b, &TrayBackend::input, this, [this, b](const TrayInput& in) {
                if (b == active_)
                    emit input(in);
            });
            connect(b, &TrayBackend::trayAppeared, this, [this] { emit trayAppeared(); });
            connect(b, &TrayBackend::trayLost, this, [this, b] {
                if (b != active_)
                    return;
                if (Preferred())
                    emit trayAppeared(); // shown again there
                else
                    emit trayLost();
            });
        }
    }

    Result Show(const TrayIconContent& content) override {
        TrayBackend* want = Preferred();
        if (active_ && active_ != want) {
            active_->Hide();
            active_ = nullptr;
        }
        if (!want)
            // An X display without a tray manager is a tray that is not there yet;
            // without X only a watcher could appear, and it is announced when it does.
            return xembed_ ? Result::Busy : Result::Unavailable;
        active_ = want;
        return want->Show(content);
    }
    void Hide() override {
        if (active_)
            active_->Hide();
        active_ = nullptr;
    }
    bool InTray() const override { return active_ && active_->InTray(); }
    bool Present() const override { return Preferred() != nullptr; }
    QRect Geometry() const override { return active_ ? active_->Geometry() : QRect(); }
    bool ReportsPointer() const override { return active_ && active_->ReportsPointer(); }

private:
    TrayBackend* Preferred() const {
        if (sni_ && sni_->Present())
            return sni_.get();
        if (xembed_ && xembed_->Present())
            return xembed_.get();
        return nullptr;
    }

    std::unique_ptr<TrayBackend> sni_;
    std::unique_ptr<TrayBackend> xembed_;
    TrayBackend* active_ = nullptr;
};

std::function<std::unique_ptr<TrayBackend>()> g_factory;
std::function<QPoint()> g_cursor;

} // namespace

std::unique_ptr<TrayBackend> MakeTrayBackend() {
    if (g_factory)
        return g_factory();
    return std::make_unique<DesktopTrayBackend>();
}

void SetTrayBackendFactory(std::function<std::unique_ptr<TrayBackend>()> factory) {
    g_factory = std::move(factory);
}

QPoint TrayCursorPos() {
    return g_cursor ? g_cursor() : QCursor::pos();
}

void SetTrayCursorSource(std::function<QPoint()> source) {
    g_cursor = std::move(source);
}

} // namespace qd
