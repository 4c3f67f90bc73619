#include "toolkit/Components.h"

namespace toolkit {

namespace {

bool isPlainControl(const QObject* object)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && !widget->isWindow();
}

void collectOwned(const QObject* holder, QList<QObject*>& owned)
{
    for (QObject* child : holder->children()) {
        owned << child;
        if (isPlainControl(child))
            collectOwned(child, owned);
    }
}

} // namespace

QList<QWidget*> childControls(const QObject* parent)
{
    QList<QWidget*> controls;
    if (!parent)
        return controls;
    for (QObject* child : parent->children())
        if (isPlainControl(child))
            controls << static_cast<QWidget*>(child);
    return controls;
}

bool isContainerControl(const QObject* object)
{
    return qobject_cast<const QWidget*>(object) != nullptr;
}

QList<QObject*> ownedComponents(const QObject* owner)
{
    QList<QObject*> owned;
    if (owner && !isPlainControl(owner))
        collectOwned(owner, owned);
    return owned;
}

} // namespace toolkit
