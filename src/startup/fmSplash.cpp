#include "startup/fmSplash.h"

#include "platform/Exception.h"
#include "platform/ProgramPath.h"
#include "startup/OvApplicationInfo.h"
#include "startup/SplashArt.h"
#include "toolkit/Colors.h"
#include "toolkit/Fonts.h"
#include "toolkit/ProgressBar.h"
#include "toolkit/ScreenCursor.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TfrmSplash* frmSplash = nullptr;

namespace {

const toolkit::TColor headingColor = 12279855;

// Blanks and control characters at either end go, as the original trimming did.
QString trimmed(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) <= QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) <= QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

QLabel* makeLabel(QWidget* parent, const QRect& place, const QFont& font, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toolkit::toQColor(headingColor));
    label->setPalette(palette);
    label->setVisible(false);
    return label;
}

// A label that sizes itself to its text from its left and top, as the headings do.
void setAutoSizedText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->resize(label->sizeHint());
}

} // namespace

TOvCreationItem::TOvCreationItem(
    QObject** AObjectRef, TComponentClass AObjectClass, const QString& ACaption, bool AAppCreate)
    : FCaption(ACaption)
    , FObjectRef(AObjectRef)
    , FObjectClass(std::move(AObjectClass))
    , FAppCreate(AAppCreate)
{
}

QString ModuleFileName()
{
    return platform::programFilePath();
}

TfrmSplash::TfrmSplash(QObject* AOwner)
    : TVelStartupForm(AOwner)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Initializing..."));
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowIcon(wardlineIcon());
    setFixedSize(531, 310);
    setFont(toolkit::designFont(QStringLiteral("Tahoma"), -11));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(rect());
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    imageOrvane = new QLabel(Panel1);
    imageOrvane->setObjectName(QStringLiteral("imageOrvane"));
    imageOrvane->setGeometry(16, 16, 497, 237);
    imageOrvane->setPixmap(orvaneLogo(QSize(497, 237)));

    lblPROGRAM_GROUP
        = makeLabel(Panel1, QRect(8, 8, 254, 29), toolkit::designFont(QStringLiteral("Tahoma"), -24, true));
    lblPROGRAM_GROUP->setObjectName(QStringLiteral("lblPROGRAM_GROUP"));
    lblMODULE_NAME
        = makeLabel(Panel1, QRect(8, 40, 176, 23), toolkit::designFont(QStringLiteral("Tahoma"), -19, true));
    lblMODULE_NAME->setObjectName(QStringLiteral("lblMODULE_NAME"));
    lblVERSION_NO = makeLabel(Panel1, QRect(8, 64, 115, 16),
        toolkit::designFont(QStringLiteral("Tahoma"), -13), QStringLiteral("Version 4.6.11.0000"));
    lblVERSION_NO->setObjectName(QStringLiteral("lblVERSION_NO"));
    lblPrimaryCaption = makeLabel(Panel1, QRect(8, 256, 513, 25),
        toolkit::designFont(QStringLiteral("Tahoma"), -11), QStringLiteral("..."));
    lblPrimaryCaption->setObjectName(QStringLiteral("lblPrimaryCaption"));
    lblPrimaryCaption->setFixedSize(513, 25);

    pbarPrimary = new toolkit::ProgressBar(Panel1);
    pbarPrimary->setObjectName(QStringLiteral("pbarPrimary"));
    pbarPrimary->setGeometry(16, 278, 500, 23);
    pbarPrimary->setMaximum(100);
    pbarPrimary->setPosition(100);
    pbarPrimary->setBarColor(toolkit::toQColor(headingColor));
    pbarPrimary->setTextColor(Qt::white);

    OnCreate = toolkit::NotifyEvent(this, &TfrmSplash::FormCreate);
}

void TfrmSplash::FormCreate(QObject*)
{
    pbarPrimary->setPosition(0);
    setFileName(ModuleFileName());
    FMaxSteps = 10;
    xiPrimaryStepCnt = 0;
}

void TfrmSplash::showEvent(QShowEvent* event)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    TVelStartupForm::showEvent(event);
}

void TfrmSplash::setFileName(const QString& value)
{
    FFileName = value;
    RzVersionInfo.setFilePath(value);
    setModuleName(!ApplicationInfo->LongGroupName().isEmpty() ? ApplicationInfo->LongGroupName()
                                                              : RzVersionInfo.productName());
    setProgramGroup(!ApplicationInfo->LongName().isEmpty() ? ApplicationInfo->LongName()
                                                           : RzVersionInfo.fileDescription());
    setAutoSizedText(lblVERSION_NO, QStringLiteral("Version ") + RzVersionInfo.fileVersion());
}

void TfrmSplash::setModuleName(const QString& value)
{
    FModuleName = value;
    setAutoSizedText(lblMODULE_NAME, value);
}

void TfrmSplash::setProgramGroup(const QString& value)
{
    FProgramGroup = value;
    setAutoSizedText(lblPROGRAM_GROUP, value);
}

void TfrmSplash::PrimaryStepIt(int iMax, const QString& sCaption)
{
    if (xiPrimaryStepCnt == 0) {
        lblPROGRAM_GROUP->setVisible(true);
        lblMODULE_NAME->setVisible(true);
        lblVERSION_NO->setVisible(true);
        repaint();
    }
    ++xiPrimaryStepCnt;
    lblPrimaryCaption->setText(QStringLiteral("Initializing [") + trimmed(sCaption) + QStringLiteral("]..."));
    lblPrimaryCaption->repaint();
    // Whole numbers first, so the truncation is exact; no steps out of nothing.
    if (iMax > 0)
        pbarPrimary->setPosition(static_cast<int>(static_cast<qint64>(xiPrimaryStepCnt) * 100 / iMax));
    if (toolkit::Application* application = toolkit::Application::instance())
        application->processMessages();
    else
        QCoreApplication::processEvents();
}

void TfrmSplash::showAndCreate(const QList<TOvCreationItem>& items, TfrmSplash* splash)
{
    const Qt::CursorShape savedCursor = toolkit::screenCursor();
    if (splash)
        toolkit::setScreenCursor(Qt::WaitCursor);
    // The cursor comes back also when a creation fails; the caller's guard frees the window.
    struct RestoreCursor {
        Qt::CursorShape shape;
        bool active;
        ~RestoreCursor()
        {
            if (active)
                toolkit::setScreenCursor(shape);
        }
    } restore { savedCursor, splash != nullptr };

    if (splash) {
        splash->show();
        splash->pbarPrimary->setVisible(true);
        splash->lblPrimaryCaption->setVisible(true);
        splash->setMaxSteps(static_cast<int>(items.size()) + 1);
    }
    toolkit::Application* application = toolkit::Application::instance();
    if (!application)
        throw Exception(
            QStringLiteral("Objects are created by the application object, which does not exist."));
    for (const TOvCreationItem& item : items) {
        if (splash)
            splash->PrimaryStepIt(item.Caption());
        item.ObjectClass()(*application, item.ObjectRef(), item.AppCreate());
    }
    if (splash) {
        splash->PrimaryStepIt(items.last().Caption());
        splash->hide();
    }
}
