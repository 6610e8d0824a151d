// The application adapter: a QApplication whose event dispatch catches an exception
// that leaves a handler and shows it in a message box (the program goes on), with a
// title, a main window, Terminate, and minimize/restore hooks.
#pragma once
#include <QApplication>
#include <functional>
#include <string>

namespace qd {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    static Application* Instance();

    void SetTitle(const std::string& title);
    std::string Title() const;
    void SetMainForm(QWidget* form);
    QWidget* MainForm() const;
    void Terminate(); // end the message loop
    bool Terminated() const;
    void Minimize();
    void Restore();
    bool IsMinimized() const;
    // ShowWindow of the application's own window (the taskbar entry): shown or hidden.
    void SetTaskbarButtonVisible(bool visible);
    bool TaskbarButtonVisible() const;

    std::function<void()> OnMinimize;
    std::function<void()> OnRestore;

    // Shows the exception's message as the default error handler does.
    void HandleException(const std::exception& e);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace qd
