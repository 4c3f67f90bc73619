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
    Application::runCreateHandler([this] { doCreate(); });
}

} // namespace toolkit
