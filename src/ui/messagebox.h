#pragma once
// The message boxes of the program's windows, in one place. Every message is plain text:
// messages quote queries, paths and file names, which are text even where they look like
// markup ("<b>x</b>.htm" shows as typed).
//
//   showMessage(window, text, MessageIcon::Warning)   modal; returns when it is closed. It
//                                                     sits on `window` while that is on
//                                                     screen, else stands alone
//   openMessage(window, text, MessageIcon::Warning, "conditionMessage")
//                                                     does not block: the window stays usable
//                                                     (and a test can read and close it); it
//                                                     goes when closed

#include "search/base/messages.h"

#include <QString>

class QMessageBox;
class QWidget;

namespace orlemis::ui {

enum class MessageIcon { None, Information, Warning };

void showMessage(QWidget* window, const QString& text, MessageIcon icon,
                 const QString& title = search::messages::applicationTitle());

QMessageBox* openMessage(QWidget* window, const QString& text, MessageIcon icon, const QString& objectName,
                         const QString& title = search::messages::applicationTitle());

}  // namespace orlemis::ui
