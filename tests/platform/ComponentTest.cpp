#include "platform/Component.h"

#include "platform/Exception.h"

#include <QPointer>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

using platform::Component;
using platform::PropertyStream;
using platform::StoredValue;

// Notes every Loaded in one shared journal, so the order across components shows.
class Journaled : public Component {
    Q_OBJECT
    Q_PROPERTY(bool Frozen READ frozen WRITE setFrozen)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(Mode Kind READ kind WRITE setKind)
    Q_PROPERTY(QString Secret READ caption WRITE setCaption STORED false)
    Q_PROPERTY(QString Shown READ shown)

public:
    enum Mode { mdAuto, mdFixed, mdNone };
    Q_ENUM(Mode)

    Journaled(QObject* owner, QStringList* journal)
        : Component(owner)
        , journal_(journal)
    {
    }

    bool frozen() const { return frozen_; }
    void setFrozen(bool frozen) { frozen_ = frozen; }
    QString caption() const { return caption_; }
    void setCaption(const QString& caption) { caption_ = caption; }
    Mode kind() const { return kind_; }
    void setKind(Mode kind) { kind_ = kind; }
    QString shown() const { return caption_; }

protected:
    void Loaded() override
    {
        Component::Loaded();
        journal_->append(objectName());
    }
    // The caption is stored only while the component is frozen.
    bool isPropertyStored(const QString& name) const override
    {
        return name != QLatin1String("Caption") || frozen_;
    }

private:
    QStringList* journal_;
    bool frozen_ = false;
    QString caption_;
    Mode kind_ = mdAuto;
};

Journaled* make(QObject* owner, QStringList* journal, const char* name)
{
    auto* component = new Journaled(owner, journal);
    component->setObjectName(QString::fromUtf8(name));
    return component;
}

TEST(ComponentTest, LoadingReachesOwnedComponentsInCreationOrderThenTheOwner)
{
    QStringList journal;
    Journaled owner(nullptr, &journal);
    owner.setObjectName(QStringLiteral("module"));
    EXPECT_FALSE(owner.isLoading());

    owner.beginLoading();
    Journaled* first = make(&owner, &journal, "first");
    Journaled* second = make(&owner, &journal, "second");
    EXPECT_TRUE(first->isLoading());
    EXPECT_EQ(first->owner(), &owner);
    owner.endLoading();

    EXPECT_EQ(journal, (QStringList { "first", "second", "module" }));
    EXPECT_FALSE(first->isLoading());
    EXPECT_FALSE(second->isLoading());
    EXPECT_FALSE(owner.isLoading());
    EXPECT_FALSE(make(&owner, &journal, "later")->isLoading());
}

TEST(ComponentTest, DesignModeFollowsTheOwnerAndTheOwnerDestroysItsComponents)
{
    QStringList journal;
    QPointer<Journaled> owned;
    {
        Journaled owner(nullptr, &journal);
        Journaled* before = make(&owner, &journal, "before");
        owner.setDesigning(true);
        owned = make(&owner, &journal, "after");
        EXPECT_TRUE(before->isDesigning());
        EXPECT_TRUE(owned->isDesigning());
        owner.setDesigning(false);
        EXPECT_FALSE(owned->isDesigning());
        std::unique_ptr<Journaled> alone(make(nullptr, &journal, "alone"));
        EXPECT_FALSE(alone->isDesigning());
    }
    EXPECT_TRUE(owned.isNull());
}

TEST(ComponentTest, StoredPropertiesFollowTheStorageRules)
{
    QStringList journal;
    Journaled source(nullptr, &journal);
    EXPECT_EQ(source.writeProperties(), PropertyStream {});

    source.setCaption(QStringLiteral("Menu"));
    source.setKind(Journaled::mdFixed);
    EXPECT_EQ(source.writeProperties(), (PropertyStream { { "Kind", StoredValue::identifier("mdFixed") } }));

    source.setFrozen(true);
    const PropertyStream stored = source.writeProperties();
    EXPECT_EQ(stored,
        (PropertyStream { { "Frozen", StoredValue::boolean(true) }, { "Caption", StoredValue::text("Menu") },
            { "Kind", StoredValue::identifier("mdFixed") } }));

    Journaled owner(nullptr, &journal);
    owner.beginLoading();
    Journaled* copy = make(&owner, &journal, "copy");
    copy->readProperties(stored);
    owner.endLoading();
    EXPECT_TRUE(copy->frozen());
    EXPECT_EQ(copy->caption(), QStringLiteral("Menu"));
    EXPECT_EQ(copy->kind(), Journaled::mdFixed);
}

TEST(ComponentTest, ReadingNamesWithoutRegardToCaseAndRefusingWrongValues)
{
    QStringList journal;
    Journaled target(nullptr, &journal);
    target.readProperties(
        { { "frozen", StoredValue::identifier("TRUE") }, { "CAPTION", StoredValue::text("x") } });
    EXPECT_TRUE(target.frozen());
    EXPECT_EQ(target.caption(), QStringLiteral("x"));

    const struct {
        platform::StoredProperty property;
        const char* message;
    } refused[] = {
        { { "Missing", StoredValue::text("x") }, "Property Missing does not exist" },
        { { "Frozen", StoredValue::text("True") }, "Invalid property value: Frozen" },
        { { "Frozen", StoredValue::identifier("Maybe") }, "Invalid property value: Frozen" },
        { { "Caption", StoredValue::identifier("Menu") }, "Invalid property value: Caption" },
        { { "Kind", StoredValue::identifier("mdElse") }, "Invalid property value: Kind" },
        { { "Shown", StoredValue::text("x") }, "Invalid property value: Shown" },
    };
    for (const auto& r : refused) {
        try {
            target.readProperties({ r.property });
            ADD_FAILURE() << r.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message().toStdString(), r.message);
        }
    }
    EXPECT_TRUE(target.frozen());
    EXPECT_EQ(target.caption(), QStringLiteral("x"));
    EXPECT_EQ(target.kind(), Journaled::mdAuto);
}

} // namespace

#include "ComponentTest.moc"
