// Reaches the main window's libraries, fields and handlers in tests; the
// window itself is made without loading anything.
#pragma once

#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolButton>

#include "appfakes.h"
#include "fakefactory.h"
#include "filehistory.h"
#include "mainform.h"

// Holds only a reference to the form, so a probe is cheap to make for each call, as
// Commands::Probe does, and must not outlive the form it was made on.
struct TKorvaneMainFormProbe {
    TKorvaneMainForm& Form;

    // Plain assignments that leave the rest of the form untouched; they replace whatever objects
    // the form held. `db` defaults to null, which the settings test uses to check that reading and
    // writing settings do nothing without a connection.
    void Use(TAbstrFactory* factory, TAbstrCompositionEngine* engine, TAbstrIOController* controller,
             TAbstrDBConnect* db = nullptr)
    {
        Form.FFactory = factory;
        Form.FEngine = engine;
        Form.FIOController = controller;
        Form.DBConnection = db;
    }
    bool Paused() const { return Form.FPaused; }
    void UseHelplink(THtmlHelpProc help) { Form.FHtmlHelp = help; }
    void HideMissingHelp() { Form.HideMissingHelp(); }
    int SavedWindowState() const { return Form.FSavedWindowState; }
    int DefaultView() const { return Form.FDefaultView; }
    void ReadSettings() { Form.ReadSettings(); }
    void WriteSettings() { Form.WriteSettings(); }
    void RefreshTimes() { Form.RefreshTimes(); }
    void Drop(QDropEvent* e) { Form.dropEvent(e); }
    const TFileHistory* History() const { return Form.FHistory.get(); }
    int Tempo() const { return Form.FTempo; }
    int StartTime() const { return Form.FStartTime; }
    int EndTime() const { return Form.FEndTime; }
    // FTimeThread is dereferenced without a check, so this needs a form that has already made its
    // time thread.
    bool TimeThreadActive() const { return Form.FTimeThread->isActive(); }
    void StartTimeThread() { Form.StartTimeThread(); }
    // findChild searches the whole child tree by object name and answers null when no child has
    // that name and type.
    template <class T>
    T* Child(const char* name) const { return Form.findChild<T*>(QString::fromLatin1(name)); }
    QToolButton* Button(const char* name) const { return Form.findChild<QToolButton*>(QString::fromLatin1(name)); }
    QAction* Item(const char* name) const { return Form.findChild<QAction*>(QString::fromLatin1(name)); }

    // Adds a view as a child window of the frame and makes it active.
    QMdiSubWindow* AddView(FakeView* view)
    {
        // The client area puts the view in a new child window. The window is shown before it is
        // made active, so the frame's commands then act on this view.
        QMdiSubWindow* sub = Form.ClientArea()->addSubWindow(view);
        sub->show();
        Form.ClientArea()->setActiveSubWindow(sub);
        return sub;
    }
};
