// The container of non-visual components (connections, queries, settings): created through the
// application object, its creation handler runs once construction is complete.
#pragma once

#include "platform/Component.h"
#include "toolkit/Event.h"

namespace toolkit {

class DataModule : public platform::Component {
    Q_OBJECT
    Q_PROPERTY(toolkit::NotifyEvent OnCreate MEMBER OnCreate)

public:
    // Owned by the application object (which frees its components the last created first) or by
    // any other object.
    explicit DataModule(QObject* owner);

    // Runs the creation handler; a failure in it goes to the application's error handling and
    // the module stays created.
    virtual void afterConstruction();

    NotifyEvent OnCreate;

protected:
    virtual void doCreate() { OnCreate(this); }
};

} // namespace toolkit
