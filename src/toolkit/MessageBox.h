// Message boxes: the question-and-answer windows of the original toolkit, with a hook through
// which tests answer them instead of a person.
#pragma once

#include <QFlags>
#include <QString>
#include <functional>

namespace toolkit {

enum class MsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum MsgDlgBtn {
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40
};
Q_DECLARE_FLAGS(MsgDlgButtons, MsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(MsgDlgButtons)

// What a message box asks; a test's responder sees it and answers with a modal result.
struct MessageRequest {
    QString caption;
    QString text;
    MsgDlgType type = MsgDlgType::mtInformation;
    MsgDlgButtons buttons = mbOK;
};

// Shows the message modally and returns the modal result of the button pressed (mrYes, mrOk, ...);
// closing the box answers mrCancel, or the only button's result when there is no Cancel.
int messageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons);
// The same with a caption of the caller's choice.
int messageBox(const QString& caption, const QString& text, MsgDlgType type, MsgDlgButtons buttons);
// An OK message captioned with the application title.
void showMessage(const QString& text);

// While set, every message box is answered by `responder` and nothing is shown.
using MessageResponder = std::function<int(const MessageRequest&)>;
void setMessageResponder(MessageResponder responder);

} // namespace toolkit
