// The base of every window: the original toolkit's order of events (creation handler after
// construction, show, close query, close), modal show with a nested message loop, key preview,
// and the main window's close ending the application.
#pragma once

#include "toolkit/Event.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QEventLoop;

namespace toolkit {

// Modal results, also the answers of message boxes.
enum ModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// How the window is made when it first appears: a tool window has no taskbar button, an
// application window always has one.
struct CreateParams {
    bool toolWindow = false;
    bool appWindow = false;
};

class Form : public QWidget {
    Q_OBJECT
    Q_PROPERTY(toolkit::NotifyEvent OnCreate MEMBER OnCreate)
    Q_PROPERTY(toolkit::NotifyEvent OnShow MEMBER OnShow)
    Q_PROPERTY(toolkit::NotifyEvent OnHide MEMBER OnHide)
    Q_PROPERTY(toolkit::CloseQueryEvent OnCloseQuery MEMBER OnCloseQuery)
    Q_PROPERTY(toolkit::CloseEvent OnClose MEMBER OnClose)
    Q_PROPERTY(toolkit::KeyEvent OnKeyDown MEMBER OnKeyDown)
    Q_PROPERTY(toolkit::KeyPressEvent OnKeyPress MEMBER OnKeyPress)
    Q_PROPERTY(bool KeyPreview READ keyPreview WRITE setKeyPreview)
    Q_PROPERTY(int ModalResult READ modalResult WRITE setModalResult)
    Q_PROPERTY(QObject* Menu READ menu WRITE setMenu)
    Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)

public:
    // A form is a window of its own. Its owner frees it: the application object, another
    // window (which the form then stays above), or any other object.
    explicit Form(QObject* owner = nullptr);
    QObject* owner() const { return owner_; }

    // Runs the creation handler once construction is complete, so that it sees the whole
    // derived form. A failure in it goes to the application's error handling and the form
    // stays created.
    virtual void afterConstruction();

    // Shows the form modally in a nested message loop and returns its modal result.
    int showModal();
    bool isShownModal() const { return modalLoop_ != nullptr; }
    int modalResult() const { return modalResult_; }
    // A nonzero result ends a modal show once the current handler returns (after the close query).
    void setModalResult(int result);

    bool keyPreview() const { return keyPreview_; }
    void setKeyPreview(bool on);
    void setVisible(bool visible) override;

    // The form's main menu (any object; the themed forms refresh it on show).
    QObject* menu() const { return menu_; }
    void setMenu(QObject* menu) { menu_ = menu; }

    NotifyEvent OnCreate;
    NotifyEvent OnShow;
    NotifyEvent OnHide;
    CloseQueryEvent OnCloseQuery;
    CloseEvent OnClose;
    KeyEvent OnKeyDown;
    KeyPressEvent OnKeyPress;

protected:
    // Adjusts the window's making just before it first appears.
    virtual void createParams(CreateParams& params);
    virtual void doCreate();
    virtual void doShow();
    virtual void doHide();
    virtual bool closeQuery();
    virtual void doClose(CloseAction& action);
    // The system's settings changed (fonts, theme).
    virtual void settingChange() { }

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyCreateParams();
    bool previewKey(QKeyEvent* event);
    void endModal();
    bool isMainForm() const;

    QObject* owner_;
    QPointer<QObject> menu_;
    bool keyPreview_ = false;
    int modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
};

// Constructs a form (or data module) and runs its creation step, for dialogs that live within
// one call; forms owned by the application are made with Application::createForm.
template <typename T, typename... Args> std::unique_ptr<T> construct(Args&&... args)
{
    auto instance = std::make_unique<T>(std::forward<Args>(args)...);
    instance->afterConstruction();
    return instance;
}

} // namespace toolkit
