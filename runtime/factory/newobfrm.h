// The "Composition Components" dialog: the user picks a registered kind of
// object (page "Types") or a project template (page "Templates") to add to
// a composition. Made once by the factory and reused.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <vector>

#include "kvexport.h"

class QListWidget;
class QListWidgetItem;
class QTabWidget;
class TAbstrFactory;

class KV_API TNewObjectForm : public QDialog {
    Q_OBJECT
public:
    // Modal results.
    enum { mrKindChosen = 1, mrTemplateChosen = 9999, mrCancelled = -99 };
    // Images every list starts with.
    enum { imgPlaceholder = 0, imgTemplate = 1 };
    static constexpr int IconSize = 42;

    TNewObjectForm(TAbstrFactory* factory, const QString& programFolder);

    TAbstrFactory* Factory;
    QString TemplatePath;
    int SelectedID = 0;

    // Lists a kind; an icon other than 42 by 42 pixels shows the placeholder.
    void AddKind(int uniqueID, const QString& name, const QPixmap& icon);

    QTabWidget* Pages() const { return PageControl; }
    QListWidget* TypesList() const { return Types; }
    QListWidget* TemplatesList() const { return Templates; }
    const std::vector<QPixmap>& Images() const { return ImageList; }
    // The image index of a listed item.
    static int ImageIndexOf(const QListWidgetItem* item);

    // The buttons and list gestures, as the user would use them.
    void OkClicked();
    void CancelClicked();
    void KindDoubleClicked();
    void TemplateDoubleClicked();
    void TemplateSelected(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int AddImage(const QPixmap& image);
    void ShowHelpOfSelection();

    QTabWidget* PageControl;
    QListWidget* Types;
    QListWidget* Templates;
    QStringList TemplateFiles;  // full paths, in the list's order
    std::vector<QPixmap> ImageList;
};
