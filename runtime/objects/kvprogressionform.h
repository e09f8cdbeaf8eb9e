// What the chord and scale progression editors lay out and do alike: the
// event's name and colour at the top, "Ok" at the bottom, tabs between, an
// "Options" menu of checkable items, "Help" and "About", the root-step page
// (rows "No Change" .. "Seventh", "Random", a right click marks the start
// root), and the load when shown and the write-back when closed, however
// the form is closed.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>

#include "datarange.h"
#include "kvexport.h"
#include "kvharmonyevents.h"

class QAction;
class QActionGroup;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class TKVParameters;

namespace kvplugin {

class TColorPanel;
class TWeightedChoices;

class KV_API TProgressionForm : public QDialog {
    Q_OBJECT
public:
    // `lock` guards the event the form edits.
    TProgressionForm(const TKVParameters* algorithm, std::recursive_mutex& lock, const QString& caption, int width,
                     int height, const QString& rootPage);
    ~TProgressionForm() override;

    // Runs the dialog modally.
    void Run();

    QLineEdit* EventName;
    TColorPanel* ColorPanel;
    QPushButton* CloseBtn;
    QTabWidget* Tabs;
    TWeightedChoices* Roots;  // CB0..CB7
    QToolButton* Random;
    QMenuBar* Menus;
    QMenu* Options;

protected:
    void showEvent(QShowEvent* event) override;
    // The close box (and Alt+F4) arrive here, Escape and the dialog's own
    // results through done(): each writes the form back, once.
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    // Loads the event, under the lock.
    virtual void FormShow() = 0;
    // Writes the form back into the event.
    virtual void FormClose() = 0;
    // A colour the user chose, and the start root a right click chose.
    virtual void SetColour(int32_t colour) = 0;
    virtual void SetStartRoot(int16_t root) = 0;

    // A checkable item of "Options" (in `group` unless it is null) whose
    // choice runs `chosen` under the lock.
    QAction* AddOption(QActionGroup* group, const char* name, const char* caption, std::function<void()> chosen);
    // A chord or scale type asked of the database when `pressed` (the
    // intervals' low 8 bits), blank when released.
    static TFVChord PickType(bool scale, bool pressed);
    // The caption of a type or cadence button: its name, or five blanks.
    static QString CaptionOf(const QString& name);
    // "Help" and "About" after the other menus.
    void AddHelpAndAbout(const QString& aboutText);
    // Runs `change` on the edited `event` under the lock, so a run going on
    // never reads it half changed.
    template <class TEvent, class F>
    void Change(TEvent& event, F&& change)
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        change(event);
    }
    // The range's start, and its high and low, written into the event's
    // fields as the user changes them.
    template <class TEvent>
    void WriteRangeTo(TDataRange* range, TEvent& event, int16_t TEvent::*start, int16_t TEvent::*high,
                      int16_t TEvent::*low)
    {
        range->OnRangeChange = [this, &event, high, low](TDataRange* r) {
            Change(event, [r, high, low](TEvent& e) {
                e.*high = int16_t(r->High);
                e.*low = int16_t(r->Low);
            });
        };
        range->OnStartChange = [this, &event, start](TDataRange* r) {
            Change(event, [r, start](TEvent& e) { e.*start = int16_t(r->Start); });
        };
    }

    std::recursive_mutex& Lock;
    const TKVParameters* Algorithm;

private:
    void WriteBackOnce();

    bool Shown = false;
    bool Closed = false;
};

}  // namespace kvplugin
