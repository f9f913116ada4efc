#include "messageboxanswerer.h"

#include <QAbstractButton>
#include <QApplication>

namespace orlemis::testing {

MessageBoxAnswerer::MessageBoxAnswerer(int intervalMs)
{
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.append({box->text(), box->windowTitle(), box->icon(), int(box->buttons().size()), box->textFormat()});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    });
    m_timer.start();
}

QStringList MessageBoxAnswerer::texts() const
{
    QStringList out;
    for (const Seen& s : seen)
        out << s.text;
    return out;
}

}  // namespace orlemis::testing
