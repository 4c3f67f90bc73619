// Small forms that record what happens to them, for the tests of the form base.
#pragma once

#include "toolkit/Form.h"

#include <QStringList>

class RecordingForm : public toolkit::Form {
    Q_OBJECT
public:
    explicit RecordingForm(QObject* owner = nullptr)
        : Form(owner)
        , caption_("ready")
    {
        OnCreate = toolkit::NotifyEvent(this, &RecordingForm::FormCreate);
        OnShow = toolkit::NotifyEvent(this, &RecordingForm::FormShow);
        OnHide = toolkit::NotifyEvent(this, &RecordingForm::FormHide);
        OnCloseQuery = toolkit::CloseQueryEvent(this, &RecordingForm::FormCloseQuery);
        OnClose = toolkit::CloseEvent(this, &RecordingForm::FormClose);
    }

    QStringList events;
    bool allowClose = true;
    toolkit::CloseAction closeAction = toolkit::CloseAction::caHide;
    bool failOnCreate = false;

private:
    void FormCreate(QObject*)
    {
        // Runs after construction: members of the derived form are already set.
        events << "create:" + caption_;
        if (failOnCreate)
            throw std::runtime_error("creation failed");
    }
    void FormShow(QObject*) { events << "show"; }
    void FormHide(QObject*) { events << "hide"; }
    void FormCloseQuery(QObject*, bool& canClose)
    {
        events << "closequery";
        canClose = allowClose;
    }
    void FormClose(QObject*, toolkit::CloseAction& action)
    {
        events << "close";
        action = closeAction;
    }

    QString caption_;
};
