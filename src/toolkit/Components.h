// The two relations the original toolkit kept apart, read from Qt's one object tree:
// controls (a widget's child widgets, the "parent" relation) and owned components (everything
// designed on a form or added to a non-visual component, the "owner" relation).
#pragma once

#include <QList>
#include <QObject>
#include <QWidget>

namespace toolkit {

// The child controls of `parent`: its direct child widgets that are not windows of their own.
QList<QWidget*> childControls(const QObject* parent);
// A control that holds other controls (every widget can).
bool isContainerControl(const QObject* object);
// The components that `owner` owns, in creation order. A window (form) or a non-visual object
// owns its children and, through plain child widgets (panels, group boxes), theirs; a plain
// control owns nothing.
QList<QObject*> ownedComponents(const QObject* owner);

} // namespace toolkit
