#include "toolkit/DataModule.h"

#include "toolkit/Application.h"

namespace toolkit {

DataModule::DataModule(QObject* owner)
    : Component(owner)
{
    if (auto* application = qobject_cast<Application*>(owner))
        application->insertComponent(this);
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
