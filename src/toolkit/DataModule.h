// The container of non-visual components (connections, queries, settings): created through the
// application object, its creation handler runs once construction is complete.
#pragma once

#include "toolkit/Event.h"

#include <QObject>

namespace toolkit {

class DataModule : public QObject {
    Q_OBJECT
    Q_PROPERTY(toolkit::NotifyEvent OnCreate MEMBER OnCreate)

public:
    // Owned by the application object (freed with it) or by any other object.
    explicit DataModule(QObject* owner);

    // Runs the creation handler; a failure in it goes to the application's error handling and
    // the module stays created.
    virtual void afterConstruction();

    NotifyEvent OnCreate;

protected:
    virtual void doCreate() { OnCreate(this); }
};

} // namespace toolkit
