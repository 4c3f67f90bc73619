#include "access/fmChangePasswordDlg.h"

#include "access/DialogControls.h"
#include "access/PasswordChecks.h"
#include "platform/Exception.h"
#include "toolkit/Fonts.h"
#include "toolkit/MessageBox.h"
#include "ui_fmChangePasswordDlg.h"

namespace {

TPasswordChecks& Checks()
{
    TPasswordChecks* checks = PasswordChecks();
    if (!checks)
        throw Exception(QStringLiteral("No password checks are registered."));
    return *checks;
}

void Warn(const QString& AText)
{
    toolkit::messageDlg(AText, toolkit::MsgDlgType::mtWarning, toolkit::mbOK);
}

} // namespace

TfrmChangePasswordDlg::TfrmChangePasswordDlg(QObject* AOwner)
    : TVelThemeForm(AOwner)
    , ui(std::make_unique<Ui::TfrmChangePasswordDlg>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(toolkit::designFont(QStringLiteral("Tahoma"), -11));
    setKeyPreview(true);

    // The read-only name takes its panel's face colour.
    QPalette parentColour = ui->edtUserName->palette();
    parentColour.setColor(QPalette::Base, palette().color(QPalette::Window));
    ui->edtUserName->setPalette(parentColour);
    dialogs::keepTextsWhole(this,
        { ui->lblUserName, ui->lblOldPassword, ui->lblNewPassword, ui->lblConfirmNewPassword },
        ui->edtUserName->x(),
        { ui->pnlMessage, ui->pnlUserName, ui->pnlOldPassword, ui->pnlNewPassword, ui->pnlButtons });
    for (QLineEdit* edit : { ui->edtOldPassword, ui->edtNewPassword, ui->edtConfirmNewPassword })
        dialogs::makePasswordField(edit);
    dialogs::setCancelButton(ui->btnCancel);

    OnCreate = toolkit::NotifyEvent(this, &TfrmChangePasswordDlg::FormCreate);
    OnShow = toolkit::NotifyEvent(this, &TfrmChangePasswordDlg::FormShow);
    OnKeyPress = toolkit::KeyPressEvent(this, &TfrmChangePasswordDlg::FormKeyPress);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { btnOKClick(ui->btnOK); });
    connect(ui->btnCancel, &QPushButton::clicked, this, [this] { setModalResult(toolkit::mrCancel); });
}

TfrmChangePasswordDlg::~TfrmChangePasswordDlg() = default;

void TfrmChangePasswordDlg::SetUserName(const QString& Value)
{
    if (!Checks().CheckUserExists(Value)) {
        QString quoted = Value.toUpper();
        quoted.replace(QLatin1Char('\''), QLatin1String("''"));
        throw Exception(QStringLiteral("User '%1' does not exist.").arg(quoted));
    }
    FUserName = Value.toUpper();
    ui->edtUserName->setText(FUserName);
}

void TfrmChangePasswordDlg::SetRequireOldPassword(bool Value)
{
    FRequireOldPassword = Value;
    ui->pnlOldPassword->setVisible(Value);
}

void TfrmChangePasswordDlg::SetPasswordMessage(const QString& Value)
{
    FPasswordMessage = Value;
    ui->lblMessage->setText(Value);
    // A message of one line keeps the designed height; a longer one gets the lines it needs
    // instead of being cut off.
    const int width = ui->lblMessage->width();
    const bool oneLine = ui->lblMessage->fontMetrics().horizontalAdvance(Value) <= width;
    ui->lblMessage->setFixedHeight(oneLine ? 13 : ui->lblMessage->heightForWidth(width));
    ui->pnlMessage->setVisible(!Value.isEmpty());
}

void TfrmChangePasswordDlg::FormCreate(QObject*)
{
    FUserName.clear();
    SetPasswordMessage(QString());
    SetRequireOldPassword(true);
}

void TfrmChangePasswordDlg::FormShow(QObject*)
{
    ClearPasswordFields();
}

void TfrmChangePasswordDlg::FormKeyPress(QObject*, QChar& Key)
{
    if (Key != QChar(13))
        return;
    const QWidget* focused = focusWidget();
    if (focused == ui->edtOldPassword) {
        Key = QChar();
        ui->edtNewPassword->setFocus();
    } else if (focused == ui->edtNewPassword) {
        Key = QChar();
        ui->edtConfirmNewPassword->setFocus();
    } else if (focused == ui->edtConfirmNewPassword) {
        Key = QChar();
        ui->btnOK->click();
    }
}

void TfrmChangePasswordDlg::btnOKClick(QObject*)
{
    if (FRequireOldPassword && !Checks().CheckUserPassWord(FUserName, ui->edtOldPassword->text())) {
        Warn(QStringLiteral("The old password is incorrect."));
        ClearPasswordFields();
        return;
    }
    if (ui->edtNewPassword->text() != ui->edtConfirmNewPassword->text()) {
        Warn(QStringLiteral(
            "The passwords you typed do not match. Type the same \r\npassword in both text boxes."));
        ClearNewPasswordFields();
        return;
    }
    QString errorMessage;
    if (Checks().UpdateUserPassword(FUserName, ui->edtNewPassword->text(), errorMessage)) {
        setModalResult(toolkit::mrOk);
        return;
    }
    Warn(errorMessage);
    ClearNewPasswordFields();
}

void TfrmChangePasswordDlg::ClearPasswordFields()
{
    ui->edtOldPassword->clear();
    ui->edtNewPassword->clear();
    ui->edtConfirmNewPassword->clear();
    if (FRequireOldPassword)
        ui->edtOldPassword->setFocus();
    else
        ui->edtNewPassword->setFocus();
}

void TfrmChangePasswordDlg::ClearNewPasswordFields()
{
    ui->edtNewPassword->clear();
    ui->edtConfirmNewPassword->clear();
    ui->edtNewPassword->setFocus();
}

bool ShowChangePasswordDialog(const QString& AUserName, bool ARequireOldPassword, const QString& AMessage)
{
    const auto frmChangePasswordDlg = toolkit::construct<TfrmChangePasswordDlg>();
    frmChangePasswordDlg->SetPasswordMessage(AMessage);
    frmChangePasswordDlg->SetRequireOldPassword(ARequireOldPassword);
    frmChangePasswordDlg->SetUserName(AUserName);
    frmChangePasswordDlg->adjustSize();
    dialogs::centreOnScreen(frmChangePasswordDlg.get());
    return frmChangePasswordDlg->showModal() == toolkit::mrOk;
}
