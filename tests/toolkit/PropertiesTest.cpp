#include "toolkit/Properties.h"

#include "QtPrinters.h"
#include "toolkit/Components.h"
#include "toolkit/Event.h"

#include <QFont>
#include <QLabel>
#include <gtest/gtest.h>

namespace sample {

class Calendar : public QObject {
    Q_OBJECT
    Q_CLASSINFO("ClassName", "TwwCalendarAttributes")
    Q_PROPERTY(QFont Font MEMBER font)
public:
    QFont font;
};

class Picker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject* CalendarAttributes READ calendar)
    Q_PROPERTY(toolkit::NotifyEvent OnChange MEMBER OnChange)
public:
    using QWidget::QWidget;
    QObject* calendar() const { return calendar_; }
    Calendar* calendar_ = nullptr;
    toolkit::NotifyEvent OnChange;
};

} // namespace sample

namespace {

TEST(PropertiesTest, NamesAreFoundWithoutRegardToCase)
{
    sample::Picker picker;
    sample::Calendar calendar;
    calendar.font = QFont("Tahoma", 8);
    picker.calendar_ = &calendar;

    EXPECT_TRUE(toolkit::hasProperty(&picker, "calendarattributes"));
    EXPECT_TRUE(toolkit::hasProperty(&picker, "FONT")); // QWidget's own "font"
    EXPECT_FALSE(toolkit::hasProperty(&picker, "ParentFont"));
    EXPECT_EQ(toolkit::objectProperty(&picker, "CALENDARATTRIBUTES"), &calendar);
    EXPECT_EQ(toolkit::objectProperty(&picker, "Font"), nullptr);
    EXPECT_EQ(toolkit::typedProperty<QFont>(&calendar, "font")->family(), "Tahoma");
    EXPECT_FALSE(toolkit::propertyValue(&picker, "NoSuchThing").isValid());
    EXPECT_FALSE(toolkit::setPropertyValue(&picker, "CalendarAttributes", QVariant())); // read only
    EXPECT_FALSE(toolkit::setPropertyValue(&picker, "NoSuchThing", 1));
}

TEST(PropertiesTest, ClassNamesComeFromClassInfoOrTheClassWithoutNamespace)
{
    sample::Calendar calendar;
    sample::Picker picker;
    QLabel label;
    EXPECT_EQ(toolkit::className(&calendar), "TwwCalendarAttributes");
    EXPECT_EQ(toolkit::className(&picker), "Picker");
    EXPECT_EQ(toolkit::className(&label), "QLabel");
    EXPECT_EQ(toolkit::className(nullptr), "");
}

TEST(PropertiesTest, EventPropertiesAreReadAndReplacedByName)
{
    sample::Picker picker;
    int calls = 0;
    const toolkit::NotifyEvent handler(
        &picker, [&](QObject* sender) { calls += sender == &picker ? 1 : 100; });
    ASSERT_TRUE(toolkit::setPropertyValue(&picker, "onchange", QVariant::fromValue(handler)));
    const auto stored = toolkit::typedProperty<toolkit::NotifyEvent>(&picker, "OnChange");
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->bound());
    EXPECT_EQ(*stored, handler);
    (*stored)(&picker);
    EXPECT_EQ(calls, 1);
}

TEST(EventTest, AHandlerFallsSilentWhenItsObjectIsGone)
{
    int calls = 0;
    auto* owner = new QObject;
    const toolkit::NotifyEvent handler(owner, [&](QObject*) { ++calls; });
    handler(nullptr);
    delete owner;
    handler(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(toolkit::NotifyEvent().assigned());
    EXPECT_FALSE(toolkit::NotifyEvent(nullptr, [](QObject*) {}).bound());
}

TEST(ComponentsTest, ControlsFollowParentsAndComponentsFollowOwners)
{
    QWidget form;
    auto* panel = new QWidget(&form);
    auto* label = new QLabel(panel);
    auto* nonVisual = new QObject(&form);
    auto* ownedByNonVisual = new QObject(nonVisual);
    auto* dialog = new QWidget(&form, Qt::Window);
    auto* insideDialog = new QLabel(dialog);

    EXPECT_EQ(toolkit::childControls(&form), QList<QWidget*>({ panel }));
    EXPECT_EQ(toolkit::childControls(panel), QList<QWidget*>({ label }));
    EXPECT_EQ(toolkit::ownedComponents(&form), QList<QObject*>({ panel, label, nonVisual, dialog }));
    EXPECT_TRUE(toolkit::ownedComponents(panel).isEmpty());
    EXPECT_EQ(toolkit::ownedComponents(nonVisual), QList<QObject*>({ ownedByNonVisual }));
    EXPECT_EQ(toolkit::ownedComponents(dialog), QList<QObject*>({ insideDialog }));
}

} // namespace

#include "PropertiesTest.moc"
