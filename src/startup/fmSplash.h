// The splash window shown while the program starts: product headings from the version record,
// a step caption and a progress bar; and the creation list it can work through.
#pragma once

#include "platform/VersionRecord.h"
#include "toolkit/Application.h"
#include "toolkit/utThemeSupport.h"

#include <QList>
#include <functional>

class QFrame;
class QLabel;
namespace toolkit {
class ProgressBar;
}

// One object to create during a splash-driven start-up.
class TOvCreationItem {
public:
    // Creates an instance owned by the application and hands it to `store` before its creation
    // handler runs (AppCreate: through the application's form creation), or after (direct).
    using TComponentClass
        = std::function<void(toolkit::Application& application, QObject** reference, bool appCreate)>;

    TOvCreationItem(
        QObject** AObjectRef, TComponentClass AObjectClass, const QString& ACaption, bool AAppCreate);

    const QString& Caption() const { return FCaption; }
    QObject** ObjectRef() const { return FObjectRef; }
    const TComponentClass& ObjectClass() const { return FObjectClass; }
    bool AppCreate() const { return FAppCreate; }

private:
    QString FCaption;
    QObject** FObjectRef;
    TComponentClass FObjectClass;
    bool FAppCreate;
};

// The class reference of a form or data module class, for TOvCreationItem.
template <typename T> TOvCreationItem::TComponentClass componentClass()
{
    return [](toolkit::Application& application, QObject** reference, bool appCreate) {
        if (appCreate) {
            application.createFormInto<T>([reference](T* instance) { *reference = instance; });
            return;
        }
        T* instance = new T(&application);
        instance->afterConstruction();
        *reference = instance;
    };
}

class TfrmSplash : public TVelStartupForm {
    Q_OBJECT

public:
    explicit TfrmSplash(QObject* AOwner = nullptr);

    // One progress step out of iMax, labelled with the trimmed caption; steps beyond iMax are
    // taken too (the position then passes 100).
    void PrimaryStepIt(int iMax, const QString& sCaption);
    void PrimaryStepIt(const QString& sCaption) { PrimaryStepIt(FMaxSteps, sCaption); }

    // Creates the listed objects in order, behind a splash window of class TSplash when asked.
    template <typename TSplash = TfrmSplash>
    static void InitializeObjects(const QList<TOvCreationItem>& ACreationItems, bool AShowSplash);

    int MaxSteps() const { return FMaxSteps; }
    void setMaxSteps(int value) { FMaxSteps = value; }
    const QString& ModuleName() const { return FModuleName; }
    void setModuleName(const QString& value);
    const QString& ProgramGroup() const { return FProgramGroup; }
    void setProgramGroup(const QString& value);
    const QString& FileName() const { return FFileName; }
    void setFileName(const QString& value);

    QFrame* Panel1;
    QLabel* imageOrvane;
    QLabel* lblPROGRAM_GROUP;
    QLabel* lblMODULE_NAME;
    QLabel* lblVERSION_NO;
    QLabel* lblPrimaryCaption;
    toolkit::ProgressBar* pbarPrimary;
    platform::VersionRecord RzVersionInfo;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate(QObject* Sender);
    static void showAndCreate(const QList<TOvCreationItem>& items, TfrmSplash* splash);

    int xiPrimaryStepCnt = 0;
    int FMaxSteps = 10;
    QString FModuleName;
    QString FProgramGroup;
    QString FFileName;
};

// The splash window while it exists; cleared before the window is freed.
extern TfrmSplash* frmSplash;

// The full path of the program's own file; empty when the system cannot say.
QString ModuleFileName();

template <typename TSplash>
void TfrmSplash::InitializeObjects(const QList<TOvCreationItem>& ACreationItems, bool AShowSplash)
{
    if (ACreationItems.isEmpty())
        return;
    std::unique_ptr<TSplash> splash;
    if (AShowSplash)
        splash = toolkit::construct<TSplash>();
    showAndCreate(ACreationItems, splash.get());
}
