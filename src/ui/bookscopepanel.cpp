#include "bookscopepanel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace orlemis::ui {

namespace {

namespace text {
const char16_t* const Title = u"限定書目";
const char16_t* const Filter = u"篩選書目（書名或資料夾）";
const char16_t* const TickAll = u"全選";
const char16_t* const TickAllTip = u"勾選清單中列出的每一本書";
const char16_t* const UntickAll = u"全不選";
const char16_t* const UntickAllTip = u"取消清單中列出的每一本書的勾選";
const char16_t* const Close = u"關閉";
const char16_t* const Count = u"已勾選 %1／%2 本";
const char16_t* const Item = u"%1\u3000%2\u3000%3 筆";
QString t(const char16_t* s) { return QString::fromUtf16(s); }
}  // namespace text

QString shownFolder(const QString& folder)
{
    return folder.isEmpty() ? QStringLiteral("\\") : folder;
}

}  // namespace

BookScopePanel::BookScopePanel(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("bookPopup"));
    setWindowTitle(text::t(text::Title));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("bookScopeFilter"));
    m_filter->setPlaceholderText(text::t(text::Filter));
    m_filter->setAccessibleName(text::t(text::Filter));
    m_filter->setClearButtonEnabled(true);
    connect(m_filter, &QLineEdit::textChanged, this, &BookScopePanel::setFilter);
    layout->addWidget(m_filter);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("bookList"));
    m_list->setUniformItemSizes(true);
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        updateCount();
        emit ticksChanged({item->data(Qt::UserRole).toString()}, item->checkState() == Qt::Checked);
    });
    layout->addWidget(m_list, 1);

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const char16_t* label, const char16_t* tip) {
        auto* b = new QPushButton(text::t(label), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        if (tip)
            b->setToolTip(text::t(tip));
        buttons->addWidget(b);
        return b;
    };
    connect(button("tickAllBooks", text::TickAll, text::TickAllTip), &QPushButton::clicked, this, [this] { tickShown(true); });
    connect(button("untickAllBooks", text::UntickAll, text::UntickAllTip), &QPushButton::clicked, this,
            [this] { tickShown(false); });
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("bookTickCount"));
    buttons->addWidget(m_count, 1);
    connect(button("closeBooks", text::Close, nullptr), &QPushButton::clicked, this, &QDialog::close);
    layout->addLayout(buttons);
    updateCount();
}

void BookScopePanel::setBooks(const std::vector<search::Book>& books, const QStringList& tickedKeys)
{
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const search::Book& book : books) {
        const QString folder = shownFolder(book.folder);
        auto* item = new QListWidgetItem(text::t(text::Item).arg(book.label, folder).arg(book.count));
        item->setData(Qt::UserRole, book.folder);
        item->setToolTip(folder);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(tickedKeys.contains(search::bookKey(book.folder)) ? Qt::Checked : Qt::Unchecked);
        m_list->addItem(item);
    }
    setFilter(m_filter->text());
    updateCount();
}

void BookScopePanel::setTicked(const QStringList& tickedKeys)
{
    const QSignalBlocker block(m_list);
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        item->setCheckState(tickedKeys.contains(search::bookKey(item->data(Qt::UserRole).toString())) ? Qt::Checked
                                                                                                     : Qt::Unchecked);
    }
    updateCount();
}

void BookScopePanel::setFilter(const QString& filterText)
{
    const QString needle = filterText.trimmed();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        item->setHidden(!needle.isEmpty() && !item->text().contains(needle, Qt::CaseInsensitive));
    }
}

void BookScopePanel::tickShown(bool ticked)
{
    // One report for all of them: the strip searches its rows again once, not once a book.
    QStringList folders;
    {
        const QSignalBlocker block(m_list);
        const Qt::CheckState state = ticked ? Qt::Checked : Qt::Unchecked;
        for (int i = 0; i < m_list->count(); ++i) {
            QListWidgetItem* item = m_list->item(i);
            if (item->isHidden() || item->checkState() == state)
                continue;
            item->setCheckState(state);
            folders << item->data(Qt::UserRole).toString();
        }
    }
    updateCount();
    if (!folders.isEmpty())
        emit ticksChanged(folders, ticked);
}

void BookScopePanel::updateCount()
{
    int ticked = 0;
    for (int i = 0; i < m_list->count(); ++i)
        ticked += m_list->item(i)->checkState() == Qt::Checked;
    m_count->setText(text::t(text::Count).arg(ticked).arg(m_list->count()));
}

void BookScopePanel::showBeside(QWidget* anchor)
{
    // A window of its own takes no font from the strip; nor any size limit set on the
    // strip's controls, among which it is counted as a child of the strip.
    setFont(anchor->font());
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ensurePolished();
    QScreen* screen = anchor->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Room for the window's frame and title bar, which it has only once shown.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(8, 32);
    const int rowHeight = std::max(m_list->sizeHintForRow(0), m_list->fontMetrics().height() + 4);
    const int chrome = sizeHint().height() - m_list->sizeHint().height();
    const int wanted = chrome + m_list->count() * rowHeight + 2 * m_list->frameWidth() + 8;
    const int height = std::clamp(wanted, 240, std::max(240, available.height() - frame.height()));
    const int width = std::clamp(m_list->sizeHintForColumn(0) + 48, 320, std::max(320, available.width() / 2));
    resize(width, height);

    // Above the button (the strip lies at the bottom of the search window), the whole
    // window on the screen: a tall list starts at the screen's top.
    const QPoint at = anchor->mapToGlobal(QPoint(0, 0));
    const int x = std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - width - frame.width()));
    const int y = std::clamp(at.y() - height - frame.height(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - height - frame.height()));
    move(x, y);
    show();
    raise();
    activateWindow();
    m_filter->setFocus();
}

}  // namespace orlemis::ui
