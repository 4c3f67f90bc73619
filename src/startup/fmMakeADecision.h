// The two-choice question: a message and two buttons; the answer is whether the first choice
// was taken. The answer is kept between questions.
#pragma once

#include "toolkit/utThemeSupport.h"

class QFrame;
class QLabel;
class QPushButton;

class TfrmMakeADecision : public TVelThemeForm {
    Q_OBJECT

public:
    explicit TfrmMakeADecision(QObject* AOwner = nullptr);

    QFrame* Bevel1;
    QLabel* lblMsg;
    QPushButton* btn1;
    QPushButton* btn2;

    void btn1Click();
    void btn2Click();
    void FormKeyPress(QObject* Sender, QChar& Key);

protected:
    void showEvent(QShowEvent* event) override;
};

// The dialog while MakeADecision shows it; null otherwise.
extern TfrmMakeADecision* frmMakeADecision;

// Asks the question and returns true when the first choice was taken. Closing the dialog
// another way than by its buttons or Escape answers as the previous question was answered
// (false before the first).
bool MakeADecision(const QString& ACaption, const QString& AMessage, const QString& AFirstChoice,
    const QString& ASecondChoice);
