/*
 * Builds plain-text boxes with one Ok button; showMessage waits in exec(), openMessage returns its
 * box at once.
 */
#include "messagebox.h"

#include <QMessageBox>

namespace orlemis::ui {

namespace {

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None: return QMessageBox::NoIcon;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    }
    // Reached only for a value outside the three enumerators.
    return QMessageBox::NoIcon;
}

}  // namespace

void showMessage(QWidget* window, const QString& text, MessageIcon icon, const QString& title)
{
    // A null or hidden window gives the box no parent.
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::Ok, window && window->isVisible() ? window : nullptr);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QMessageBox* openMessage(QWidget* window, const QString& text, MessageIcon icon, const QString& objectName,
                         const QString& title)
{
    auto* box = new QMessageBox(boxIcon(icon), title, text, QMessageBox::Ok, window);
    box->setObjectName(objectName);
    box->setTextFormat(Qt::PlainText);
    // The box deletes itself when closed; after that the returned pointer must not be used.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

}  // namespace orlemis::ui
