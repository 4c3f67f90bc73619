#include "toolkit/MessageBox.h"

#include "toolkit/Application.h"
#include "toolkit/Form.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace toolkit {

namespace {

MessageResponder& responder()
{
    static MessageResponder current;
    return current;
}

struct ButtonKind {
    MsgDlgBtn button;
    QMessageBox::StandardButton standard;
    int result;
};

const ButtonKind buttonKinds[] = {
    { mbYes, QMessageBox::Yes, mrYes },
    { mbNo, QMessageBox::No, mrNo },
    { mbOK, QMessageBox::Ok, mrOk },
    { mbCancel, QMessageBox::Cancel, mrCancel },
    { mbAbort, QMessageBox::Abort, mrAbort },
    { mbRetry, QMessageBox::Retry, mrRetry },
    { mbIgnore, QMessageBox::Ignore, mrIgnore },
};

QString typeCaption(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::mtWarning:
        return QStringLiteral("Warning");
    case MsgDlgType::mtError:
        return QStringLiteral("Error");
    case MsgDlgType::mtInformation:
        return QStringLiteral("Information");
    case MsgDlgType::mtConfirmation:
        return QStringLiteral("Confirm");
    case MsgDlgType::mtCustom:
        break;
    }
    const Application* application = Application::instance();
    return application ? application->title() : QString();
}

QMessageBox::Icon iconOf(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case MsgDlgType::mtError:
        return QMessageBox::Critical;
    case MsgDlgType::mtInformation:
        return QMessageBox::Information;
    case MsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case MsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

int show(const MessageRequest& request)
{
    if (responder())
        return responder()(request);
    QMessageBox box(iconOf(request.type), request.caption, request.text);
    int escapeResult = mrNone;
    for (const ButtonKind& kind : buttonKinds) {
        if (!request.buttons.testFlag(kind.button))
            continue;
        box.addButton(kind.standard);
        if (escapeResult == mrNone || kind.result == mrCancel)
            escapeResult = kind.result;
    }
    if (request.buttons == MsgDlgButtons())
        box.addButton(QMessageBox::Ok);
    box.exec();
    for (const ButtonKind& kind : buttonKinds)
        if (box.clickedButton() && box.clickedButton() == box.button(kind.standard))
            return kind.result;
    return request.buttons.testFlag(mbCancel) ? mrCancel : (escapeResult == mrNone ? mrOk : escapeResult);
}

} // namespace

int messageBox(const QString& caption, const QString& text, MsgDlgType type, MsgDlgButtons buttons)
{
    return show({ caption, text, type, buttons });
}

int messageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons)
{
    return messageBox(typeCaption(type), text, type, buttons);
}

void showMessage(const QString& text)
{
    messageBox(typeCaption(MsgDlgType::mtCustom), text, MsgDlgType::mtCustom, mbOK);
}

void setMessageResponder(MessageResponder newResponder)
{
    responder() = std::move(newResponder);
}

} // namespace toolkit
