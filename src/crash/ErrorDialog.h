// The dialog that tells the user about a failure and asks whether to send the report, with or
// without a screenshot, with the steps that led to it; it can also end the program.
#pragma once

#include "crash/Options.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace crash {

struct DialogAnswer {
    bool send = false;
    bool attachScreenshot = false;
    QString reproduceText;
    bool terminate = false;
};

class ErrorDialog : public QDialog {
    Q_OBJECT
public:
    ErrorDialog(const QString& message, const QString& details, const Options& options, bool offerTerminate,
        QWidget* parent = nullptr);

    DialogAnswer answer() const;
    // Seconds left before the dialog closes itself; 0 when it does not.
    int secondsLeft() const { return secondsLeft_; }

    // The answer the dialog gives when nobody touches it, for runs without a user.
    static DialogAnswer unattendedAnswer(const Options& options, bool send);

private:
    void tick();
    void stopCountdown();
    void updateCloseText();

    QLabel* lblMessage_ = nullptr;
    QPushButton* btnDetails_ = nullptr;
    QPlainTextEdit* edtDetails_ = nullptr;
    QCheckBox* ckSend_ = nullptr;
    QCheckBox* ckScreenshot_ = nullptr;
    QPlainTextEdit* edtReproduce_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    QPushButton* btnTerminate_ = nullptr;
    QTimer* countdown_ = nullptr;
    int secondsLeft_ = 0;
    bool terminate_ = false;
};

} // namespace crash
