#include "toolkit/DataModule.h"

#include "toolkit/Application.h"

namespace toolkit {

DataModule::DataModule(QObject* owner)
{
    if (auto* application = qobject_cast<Application*>(owner))
        application->insertComponent(this);
    else
        setParent(owner);
}

void DataModule::afterConstruction()
{
    try {
        doCreate();
    } catch (...) {
        Application* application = Application::instance();
        if (!application)
            throw;
        application->handleException(std::current_exception());
    }
}

} // namespace toolkit
