#include "data/StoredReference.h"

#include "platform/Exception.h"
#include "toolkit/Components.h"

TStoredReference::TStoredReference(std::function<void(QObject*)> AAssign)
    : FAssign(std::move(AAssign))
{
}

void TStoredReference::Read(const platform::Component& AComponent, const platform::StoredValue& AValue)
{
    if (!AValue.isIdentifier())
        throw Exception(QStringLiteral("Invalid property value: ") + AValue.value());
    FPendingName = AValue.value();
    if (!AComponent.isLoading())
        Resolve(AComponent);
}

void TStoredReference::Resolve(const platform::Component& AComponent)
{
    if (FPendingName.isEmpty())
        return;
    const QString name = std::exchange(FPendingName, QString());
    const QObject* owner = AComponent.owner();
    if (owner) {
        for (QObject* candidate : toolkit::ownedComponents(owner)) {
            if (candidate->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                FAssign(candidate);
                return;
            }
        }
    }
    throw Exception(QStringLiteral("Component '%1' not found").arg(name));
}

std::optional<platform::StoredValue> TStoredReference::Write(const QObject* ATarget)
{
    if (!ATarget || ATarget->objectName().isEmpty())
        return std::nullopt;
    return platform::StoredValue::identifier(ATarget->objectName());
}
