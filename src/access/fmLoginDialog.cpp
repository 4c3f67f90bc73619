#include "access/fmLoginDialog.h"

#include "access/DialogControls.h"
#include "toolkit/Application.h"
#include "toolkit/Fonts.h"
#include "ui_fmLoginDialog.h"

#include <QEvent>

// The logo lives in this static library's resources, which the linker keeps only when asked for.
static void InitResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(access);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

void SetMainWindowEnabled(bool AEnabled)
{
    const toolkit::Application* application = toolkit::Application::instance();
    if (application && application->mainForm())
        application->mainForm()->setEnabled(AEnabled);
}

} // namespace

TfrmLoginDialog::TfrmLoginDialog(QObject* AOwner)
    : TVelStartupForm(AOwner)
    , ui(std::make_unique<Ui::TfrmLoginDialog>())
{
    InitResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(toolkit::designFont(QStringLiteral("Tahoma"), -11));
    setKeyPreview(true);

    QPalette black = ui->pnlImage->palette();
    black.setColor(QPalette::Window, Qt::black);
    ui->pnlImage->setPalette(black);
    dialogs::keepTextsWhole(this, { ui->lblUserName, ui->lblPassword }, ui->edtUserName->x(),
        { ui->pnlLogin, ui->pnlNameAndPassword, ui->pnlRequestChangePassword, ui->pnlButtons },
        { ui->ckRequestChangePassword });
    dialogs::forceUpperCase(ui->edtUserName);
    dialogs::makePasswordField(ui->edtPassword);
    dialogs::setCancelButton(ui->btnCancel);

    OnCreate = toolkit::NotifyEvent(this, &TfrmLoginDialog::FormCreate);
    OnShow = toolkit::NotifyEvent(this, &TfrmLoginDialog::FormShow);
    OnClose = toolkit::CloseEvent(this, &TfrmLoginDialog::FormClose);
    dialogs::setKeyPressHandler(
        ui->edtUserName, toolkit::KeyPressEvent(this, &TfrmLoginDialog::edtUserNameKeyPress));
    dialogs::setKeyPressHandler(
        ui->edtPassword, toolkit::KeyPressEvent(this, &TfrmLoginDialog::edtPasswordKeyPress));
    dialogs::setKeyPressHandler(ui->ckRequestChangePassword,
        toolkit::KeyPressEvent(this, &TfrmLoginDialog::ckRequestChangePasswordKeyPress));
    connect(ui->btnLogin, &QPushButton::clicked, this, [this] { btnLoginClick(ui->btnLogin); });
    connect(ui->btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(ui->btnCancel); });
}

TfrmLoginDialog::~TfrmLoginDialog() = default;

void TfrmLoginDialog::SetAllowChangePassword(bool Value)
{
    FAllowChangePassword = Value;
    ui->pnlRequestChangePassword->setVisible(Value);
    int height = ui->pnlNameAndPassword->height();
    if (Value)
        height += ui->pnlRequestChangePassword->height();
    ui->pnlLogin->setFixedHeight(height + 2 * ui->pnlLogin->lineWidth());
}

bool TfrmLoginDialog::RequestChangePassword() const
{
    return ui->ckRequestChangePassword->isChecked();
}

bool TfrmLoginDialog::event(QEvent* AEvent)
{
    const bool handled = TVelStartupForm::event(AEvent);
    if (AEvent->type() == QEvent::WindowActivate)
        FormActivate(this);
    return handled;
}

void TfrmLoginDialog::FormCreate(QObject*)
{
    SetAllowChangePassword(false);
}

void TfrmLoginDialog::FormShow(QObject*)
{
    SetMainWindowEnabled(false);
    xbModalResult = false;
    ui->edtUserName->setFocus();
}

void TfrmLoginDialog::FormActivate(QObject*)
{
    repaint();
}

void TfrmLoginDialog::FormClose(QObject*, toolkit::CloseAction&)
{
    SetMainWindowEnabled(true);
}

void TfrmLoginDialog::edtUserNameKeyPress(QObject*, QChar& Key)
{
    if (Key != QChar(13))
        return;
    Key = QChar();
    focusNextChild();
}

// Escape never arrives here: the Cancel button takes it first, as it does in every control.
void TfrmLoginDialog::edtPasswordKeyPress(QObject*, QChar& Key)
{
    if (Key != QChar(13))
        return;
    Key = QChar();
    btnLoginClick(this);
}

void TfrmLoginDialog::ckRequestChangePasswordKeyPress(QObject* Sender, QChar& Key)
{
    edtPasswordKeyPress(Sender, Key);
}

void TfrmLoginDialog::btnLoginClick(QObject*)
{
    xbModalResult = true;
    close();
}

void TfrmLoginDialog::btnCancelClick(QObject*)
{
    close();
}

bool ShowLoginDialog(
    const QString& ACaption, bool AAllowChange, QString& AUserName, QString& APassword, bool& ARequestChange)
{
    const auto frmLoginDialog = toolkit::construct<TfrmLoginDialog>(toolkit::Application::instance());
    frmLoginDialog->setWindowTitle(QStringLiteral("Velmark Login: ") + ACaption);
    frmLoginDialog->SetAllowChangePassword(AAllowChange);
    frmLoginDialog->adjustSize();
    dialogs::centreOnScreen(frmLoginDialog.get());
    frmLoginDialog->showModal();
    AUserName = frmLoginDialog->ui->edtUserName->text();
    APassword = frmLoginDialog->ui->edtPassword->text();
    ARequestChange = frmLoginDialog->RequestChangePassword();
    return frmLoginDialog->xbModalResult;
}
