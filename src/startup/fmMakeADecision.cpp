#include "startup/fmMakeADecision.h"

#include "toolkit/Application.h"
#include "toolkit/Colors.h"
#include "toolkit/Fonts.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <memory>

TfrmMakeADecision* frmMakeADecision = nullptr;

namespace {

// The answer of the last question, kept for the next one.
bool DecisionResult = false;

// The window's border width: the controls sit this far inside the window's edge.
constexpr int BorderWidth = 5;

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, const QRect& place)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place.translated(BorderWidth, BorderWidth));
    // Enter presses the button that has the focus, as Space does.
    button->setAutoDefault(true);
    return button;
}

} // namespace

TfrmMakeADecision::TfrmMakeADecision(QObject* AOwner)
    : TVelThemeForm(AOwner)
{
    setObjectName(QStringLiteral("frmMakeADecision"));
    setWindowTitle(QStringLiteral("Make A Decision"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(493 + 2 * BorderWidth, 98 + 2 * BorderWidth);
    setFont(toolkit::designFont(QStringLiteral("MS Sans Serif"), -11));
    QPalette face = palette();
    face.setColor(QPalette::Window, toolkit::toQColor(toolkit::clBtnFace));
    setPalette(face);
    setAutoFillBackground(true);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(BorderWidth, BorderWidth, 493, 98);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    lblMsg = new QLabel(QStringLiteral("lblMsg"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setGeometry(8 + BorderWidth, 6 + BorderWidth, 477, 47);
    lblMsg->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMsg->setWordWrap(true);

    btn1 = makeButton(this, QStringLiteral("btn1"), QStringLiteral("Decision 1"), QRect(8, 56, 233, 29));
    btn2 = makeButton(this, QStringLiteral("btn2"), QStringLiteral("Decision 2"), QRect(248, 56, 237, 29));
    setTabOrder(btn1, btn2);
    connect(btn1, &QPushButton::clicked, this, &TfrmMakeADecision::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TfrmMakeADecision::btn2Click);

    setKeyPreview(true);
    OnKeyPress = toolkit::KeyPressEvent(this, &TfrmMakeADecision::FormKeyPress);
}

void TfrmMakeADecision::showEvent(QShowEvent* event)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    btn1->setFocus();
    TVelThemeForm::showEvent(event);
}

void TfrmMakeADecision::btn1Click()
{
    DecisionResult = true;
    close();
}

void TfrmMakeADecision::btn2Click()
{
    DecisionResult = false;
    close();
}

void TfrmMakeADecision::FormKeyPress(QObject*, QChar& Key)
{
    if (Key != QChar(27))
        return;
    Key = QChar();
    DecisionResult = false;
    close();
}

bool MakeADecision(const QString& ACaption, const QString& AMessage, const QString& AFirstChoice,
    const QString& ASecondChoice)
{
    // The global reference is cleared before the dialog is freed, also when showing it fails.
    const auto release = [](TfrmMakeADecision* dialog) {
        frmMakeADecision = nullptr;
        delete dialog;
    };
    std::unique_ptr<TfrmMakeADecision, decltype(release)> dialog(
        new TfrmMakeADecision(toolkit::Application::instance()), release);
    frmMakeADecision = dialog.get();
    dialog->afterConstruction();
    dialog->setWindowTitle(ACaption);
    dialog->lblMsg->setText(AMessage);
    dialog->btn1->setText(AFirstChoice);
    dialog->btn2->setText(ASecondChoice);
    dialog->showModal();
    return DecisionResult;
}
