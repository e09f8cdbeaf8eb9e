// The commands every algorithm editor form shares: "Ok" applies the form's
// pending edits and closes it, "Help" shows the algorithm's topic through the
// factory, "About" shows the library's name and version through the message
// sink.
#pragma once

#include <QString>
#include <functional>

#include "kvexport.h"

class QMenu;
class QPushButton;
class QWidget;
class TAbstrParameters;
class TKVAlgoParameters;

namespace kvplugin {

// An "Ok" button on the form: apply(), then close the form.
KV_API QPushButton* AddOkButton(QWidget* form, std::function<void()> apply);

// "Help" and "About" items appended to a menu of the form.
KV_API void AddHelpAndAbout(QMenu* menu, const TAbstrParameters* algorithm, const QString& aboutText);

// A window with only the shared commands, captioned with the algorithm's
// name: the editor of an algorithm whose own form is not there.
KV_API QWidget* NewCommandsForm(const TKVAlgoParameters* algorithm, const QString& aboutText);

}  // namespace kvplugin
