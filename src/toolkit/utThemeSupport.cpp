#include "toolkit/utThemeSupport.h"

#include "toolkit/Application.h"
#include "toolkit/Colors.h"
#include "toolkit/Components.h"
#include "toolkit/Fonts.h"
#include "toolkit/Properties.h"

#include <QAbstractItemView>
#include <QAction>
#include <algorithm>

namespace {

const QString afterCreateControl = QStringLiteral("OnAfterCreateControl");

bool sameFace(const QFont& a, const QFont& b)
{
    return QString::compare(a.family(), b.family(), Qt::CaseInsensitive) == 0;
}

// The original "ParentFont": a published property where a component has one; a plain widget
// follows its parent's font exactly while no font has been set on it.
bool followsParentFont(const QObject* control)
{
    if (const auto parentFont = toolkit::typedProperty<bool>(control, QStringLiteral("ParentFont")))
        return *parentFont;
    const auto* widget = qobject_cast<const QWidget*>(control);
    return widget && !widget->testAttribute(Qt::WA_SetFont);
}

} // namespace

void SetDefaultGuiFont(QFont& font)
{
    font = toolkit::stockGuiFont();
}

void GetSystemMessageFont(QFont& font)
{
    if (const auto message = toolkit::systemMessageFont())
        font = *message;
    else
        SetDefaultGuiFont(font);
}

bool IsWindowsVistaOrLater()
{
    return true;
}

void SetExplorerTheme(QWidget* control)
{
    if (!IsWindowsVistaOrLater() || !control)
        return;
    control->setAttribute(Qt::WA_Hover);
    control->setMouseTracking(true);
}

TVelThemeForm::TVelThemeForm(QObject* AOwner)
    : Form(AOwner)
{
}

void TVelThemeForm::afterConstruction()
{
    // The derived form's controls exist only once its constructor has run, so the hooks that
    // follow the design's loading run here.
    HookAfterCreateControl(this);
    ApplyThemeToControls();
    ApplySystemFont();
    Form::afterConstruction();
}

void TVelThemeForm::ThemeChange(QObject*)
{
    ApplyThemeToControls();
}

void TVelThemeForm::ApplyThemeToControls()
{
    ApplyExplorerTheme(this);
}

void TVelThemeForm::ApplyExplorerTheme(QWidget* AParent)
{
    if (!IsWindowsVistaOrLater())
        return;
    for (QWidget* control : toolkit::childControls(AParent)) {
        if (qobject_cast<QAbstractItemView*>(control))
            SetExplorerTheme(control);
        if (toolkit::isContainerControl(control))
            ApplyExplorerTheme(control);
    }
}

void TVelThemeForm::ApplySystemFont()
{
    const QFont oldFont = font();
    QFont newFont;
    GetSystemMessageFont(newFont);
    const int size = toolkit::pointSize(newFont);
    if (size > 9)
        newFont.setPointSize(9);
    else if (size < 8)
        newFont.setPointSize(8);
    setFont(newFont);
    PropagateFontChange(this, oldFont, newFont);
}

void TVelThemeForm::AdjustFontProp(
    QObject* AObject, const QString& APropName, const QFont& AOldFont, const QFont& ANewFont)
{
    const auto current = toolkit::typedProperty<QFont>(AObject, APropName);
    if (!current || !sameFace(*current, AOldFont))
        return;
    const int difference = toolkit::pointSize(*current) - toolkit::pointSize(AOldFont);
    QFont adjusted = *current;
    adjusted.setFamily(ANewFont.family());
    adjusted.setPointSize(std::max(1, toolkit::pointSize(ANewFont) + difference));
    toolkit::setPropertyValue(AObject, APropName, adjusted);
}

void TVelThemeForm::PropagateFontChange(QObject* AParent, const QFont& AOldFont, const QFont& ANewFont)
{
    for (QWidget* control : toolkit::childControls(AParent)) {
        const QString name = toolkit::className(control);
        if (toolkit::hasProperty(control, QStringLiteral("Font")) && name != QLatin1String("TDBRichEdit")
            && name != QLatin1String("TAddictDBRichEdit") && !followsParentFont(control))
            AdjustFontProp(control, QStringLiteral("Font"), AOldFont, ANewFont);
        if (name == QLatin1String("TwwDBDateTimePicker")) {
            if (QObject* calendar = toolkit::objectProperty(control, QStringLiteral("CalendarAttributes")))
                AdjustFontProp(calendar, QStringLiteral("Font"), AOldFont, ANewFont);
        }
        if (name == QLatin1String("TVideoGrabber"))
            AdjustFontProp(control, QStringLiteral("TextOverlay_Font"), AOldFont, ANewFont);
        if (name == QLatin1String("TRzDBRadioGroup"))
            AdjustFontProp(control, QStringLiteral("CaptionFont"), AOldFont, ANewFont);
        if (toolkit::isContainerControl(control))
            PropagateFontChange(control, AOldFont, ANewFont);
    }
    for (QObject* component : toolkit::ownedComponents(AParent)) {
        const QString name = toolkit::className(component);
        if (name == QLatin1String("TwwRecordViewDialog") || name == QLatin1String("TwwRecordViewPanel")) {
            AdjustFontProp(component, QStringLiteral("Font"), AOldFont, ANewFont);
            AdjustFontProp(component, QStringLiteral("LabelFont"), AOldFont, ANewFont);
        }
        if (name == QLatin1String("TAddictSpell3") || name == QLatin1String("TAddictAutoLiveSpell")) {
            AdjustFontProp(component, QStringLiteral("UILanguageFontControls"), AOldFont, ANewFont);
            AdjustFontProp(component, QStringLiteral("UILanguageFontText"), AOldFont, ANewFont);
        }
    }
}

void TVelThemeForm::HookAfterCreateControl(QObject* AComponent)
{
    for (QObject* component : toolkit::ownedComponents(AComponent)) {
        const QString name = toolkit::className(component);
        if (name == QLatin1String("TwwDBDateTimePicker"))
            FixCalendarColors(component);
        else if (name == QLatin1String("TwwRecordViewDialog") || name == QLatin1String("TwwRecordViewPanel"))
            RedirectAfterCreateControl(component);
        HookAfterCreateControl(component);
    }
}

void TVelThemeForm::RedirectAfterCreateControl(QObject* AComponent)
{
    const auto handler = toolkit::typedProperty<TwwOnAfterCreateControlEvent>(AComponent, afterCreateControl);
    const bool held = handler && handler->bound();
    if (held)
        FOrigEventHandlers.append(
            { AComponent->objectName() + QLatin1Char('.') + afterCreateControl, *handler });
    if (held && toolkit::className(AComponent) == QLatin1String("TwwRecordViewDialog"))
        return;
    toolkit::setPropertyValue(AComponent, afterCreateControl,
        QVariant::fromValue(TwwOnAfterCreateControlEvent(this, &TVelThemeForm::DoAfterCreateControl)));
}

void TVelThemeForm::DoAfterCreateControl(QObject* AForm, QObject* curField, QWidget* Control)
{
    if (toolkit::className(Control) == QLatin1String("TwwDBDateTimePicker"))
        FixCalendarColors(Control);
    const QString key = (AForm ? AForm->objectName() : QString()) + QLatin1Char('.') + afterCreateControl;
    for (const auto& entry : FOrigEventHandlers) {
        if (QString::compare(entry.first, key, Qt::CaseInsensitive) == 0) {
            entry.second(AForm, curField, Control);
            return;
        }
    }
}

void TVelThemeForm::FixCalendarColors(QObject* AObject)
{
    QObject* calendar = toolkit::objectProperty(AObject, QStringLiteral("CalendarAttributes"));
    if (!calendar)
        return;
    QObject* colors = toolkit::objectProperty(calendar, QStringLiteral("Colors"));
    if (!colors)
        return;
    if (toolkit::propertyValue(colors, QStringLiteral("MonthBackColor")).toInt() == toolkit::clWhite)
        toolkit::setPropertyValue(colors, QStringLiteral("MonthBackColor"), toolkit::clWindow);
    if (toolkit::propertyValue(colors, QStringLiteral("TitleTextColor")).toInt() == toolkit::clWhite)
        toolkit::setPropertyValue(colors, QStringLiteral("TitleTextColor"), toolkit::clCaptionText);
}

void TVelThemeForm::RefreshMenu(QObject* AMenu)
{
    auto* menu = qobject_cast<QWidget*>(AMenu);
    QObject* images = toolkit::objectProperty(AMenu, QStringLiteral("Images"));
    if (!menu || !images || menu->actions().isEmpty())
        return;
    QAction* first = menu->actions().first();
    toolkit::setPropertyValue(AMenu, QStringLiteral("Images"), QVariant::fromValue<QObject*>(nullptr));
    // Re-attached also when a step fails.
    struct Reattach {
        QObject* menu;
        QObject* images;
        ~Reattach()
        {
            toolkit::setPropertyValue(menu, QStringLiteral("Images"), QVariant::fromValue(images));
        }
    } reattach { AMenu, images };
    first->setVisible(!first->isVisible());
    first->setVisible(!first->isVisible());
}

void TVelThemeForm::doShow()
{
    Form::doShow();
    RefreshMenu(menu());
}

void TVelThemeForm::settingChange()
{
    ApplySystemFont();
}

void TVelStartupForm::createParams(toolkit::CreateParams& params)
{
    TVelThemeForm::createParams(params);
    const toolkit::Application* application = toolkit::Application::instance();
    if (!application || !application->mainFormOnTaskBar())
        return;
    const toolkit::Form* mainForm = application->mainForm();
    if (!mainForm || !mainForm->isActiveWindow()) {
        params.toolWindow = false;
        params.appWindow = true;
    }
}
