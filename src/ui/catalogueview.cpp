/*
 * Builds the catalogue panel: a filter box over a three-column tree of books, with previous and
 * next buttons and a label naming the current record. setStore puts one top-level row per book,
 * and fillBook reads a book's records only when it is first expanded. setCurrentRecord keeps
 * m_currentPath, m_currentBookKey and m_currentToc in step, and the step buttons, the label and
 * the tree's selection all follow from that table of contents. Books and records are matched by
 * search::bookKey of their paths, not by comparing the raw text.
 */
#include "catalogueview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orlemis::ui {

namespace {

namespace text {
const char16_t* const Filter = u"篩選書目（書名或資料夾）";
const char16_t* const FilterTip = u"輸入書名或資料夾的一部分，只列出相符的書";
const char16_t* const Name = u"書名／篇名";
const char16_t* const Records = u"篇數";
const char16_t* const Path = u"位置";
const char16_t* const Previous = u"◀ 上一篇";
const char16_t* const PreviousTip = u"同一本書中，位置在目前這篇之前的一篇";
const char16_t* const Next = u"下一篇 ▶";
const char16_t* const NextTip = u"同一本書中，位置在目前這篇之後的一篇";
const char16_t* const Current = u"目前：%1";
const char16_t* const NoCurrent = u"目前沒有開啟的篇章";
const char16_t* const TreeTip = u"展開書目看它的篇章；按兩下篇名開啟該篇";
QString t(const char16_t* s) { return QString::fromUtf16(s); }
}  // namespace text

// What an item of the tree stands for.
constexpr int PathRole = Qt::UserRole;        // a record's path, or a book's folder
constexpr int IsBookRole = Qt::UserRole + 1;  // true for a book
// Set by fillBook before it adds children, so that expanding the book again adds no second copy of
// its records.
constexpr int FilledRole = Qt::UserRole + 2;  // a book whose records are in the tree

// An empty folder is shown as a backslash, so a book with no folder still has readable name and
// path cells, and the filter can match it.
QString shownFolder(const QString& folder)
{
    return folder.isEmpty() ? QStringLiteral("\\") : folder;
}

}  // namespace

CatalogueView::CatalogueView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("catalogueView"));
    auto* layout = new QVBoxLayout(this);

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("bookFilter"));
    m_filter->setPlaceholderText(text::t(text::Filter));
    m_filter->setToolTip(text::t(text::FilterTip));
    m_filter->setAccessibleName(text::t(text::Filter));
    m_filter->setClearButtonEnabled(true);
    // setFilter only writes the text back when it differs, so this connection does not loop.
    connect(m_filter, &QLineEdit::textChanged, this, &CatalogueView::setFilter);
    layout->addWidget(m_filter);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("catalogueTree"));
    m_tree->setColumnCount(3);
    m_tree->setHeaderLabels({text::t(text::Name), text::t(text::Records), text::t(text::Path)});
    m_tree->setToolTip(text::t(text::TreeTip));
    m_tree->setUniformRowHeights(true);
    // The titles take the room; the count fits its numbers, the path keeps a fixed share.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(2, QHeaderView::Interactive);
    // The path column starts 32 widths of 'x' wide in the tree's font, and the user can resize it.
    m_tree->header()->resizeSection(2, m_tree->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 32);
    // Records are read on expansion only; fillBook ignores record rows and books that are already
    // filled.
    connect(m_tree, &QTreeWidget::itemExpanded, this, &CatalogueView::fillBook);
    // The view marks the record as current before asking for it, so the label and buttons update
    // at once; if the window later reports the same path, setCurrentRecord returns early.
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (item->data(0, IsBookRole).toBool())
            return;  // a book opens and closes as a tree item does
        const QString path = item->data(0, PathRole).toString();
        setCurrentRecord(path);
        emit openRecord(path);
    });
    layout->addWidget(m_tree, 1);

    auto* steps = new QHBoxLayout;
    m_previous = new QToolButton(this);
    m_previous->setObjectName(QStringLiteral("previousChapter"));
    m_previous->setText(text::t(text::Previous));
    m_previous->setToolTip(text::t(text::PreviousTip));
    m_next = new QToolButton(this);
    m_next->setObjectName(QStringLiteral("nextChapter"));
    m_next->setText(text::t(text::Next));
    m_next->setToolTip(text::t(text::NextTip));
    m_current = new QLabel(text::t(text::NoCurrent), this);
    m_current->setObjectName(QStringLiteral("currentChapter"));
    m_current->setTextFormat(Qt::PlainText);
    m_current->setMinimumWidth(1);  // a long title is cut, not the window widened
    connect(m_previous, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { step(+1); });
    steps->addWidget(m_previous);
    steps->addWidget(m_next);
    steps->addWidget(m_current, 1);
    layout->addLayout(steps);
    // Runs last, once both buttons exist, so they start in a state that matches the empty current
    // record.
    updateSteps();
}

// Compares pointers, so passing the same store again keeps the tree as it is, with its open books
// and filter. A new store drops the cached table of contents along with every row.
void CatalogueView::setStore(std::shared_ptr<const search::Catalogue> catalogue, const std::vector<search::Book>& books)
{
    if (catalogue == m_catalogue)
        return;
    m_catalogue = std::move(catalogue);
    m_currentBookKey.clear();
    m_currentToc.clear();
    m_tree->clear();
    QList<QTreeWidgetItem*> items;
    for (const search::Book& book : books) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, book.label.isEmpty() ? shownFolder(book.folder) : book.label);
        item->setText(1, QString::number(book.count));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, shownFolder(book.folder));
        item->setToolTip(0, shownFolder(book.folder));
        item->setData(0, PathRole, book.folder);
        item->setData(0, IsBookRole, true);
        // Its records are read when it is opened.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        items.append(item);
    }
    m_tree->addTopLevelItems(items);
    // New rows start visible, so the filter text still in the box is applied to them again.
    setFilter(m_filter->text());
    // The path is cleared first because setCurrentRecord returns early on an unchanged path; this
    // forces the table of contents to be read from the new store.
    const QString current = m_currentPath;
    m_currentPath.clear();
    setCurrentRecord(current);
}

void CatalogueView::fillBook(QTreeWidgetItem* book)
{
    if (!m_catalogue || !book->data(0, IsBookRole).toBool() || book->data(0, FilledRole).toBool())
        return;
    book->setData(0, FilledRole, true);
    const QString folder = book->data(0, PathRole).toString();
    // The current record's book already has its table of contents in m_currentToc, so it is not
    // read a second time.
    const std::vector<search::TocEntry> toc = search::bookKey(folder) == m_currentBookKey
                                                  ? m_currentToc
                                                  : search::tableOfContents(*m_catalogue, folder);
    // Under the book, a title that opens with the book's name is shown without it
    // (「傷寒論 辨太陽病脈證并治上」 as 「辨太陽病脈證并治上」); the tooltip keeps it whole.
    const QString label = book->text(0);
    QList<QTreeWidgetItem*> children;
    children.reserve(qsizetype(toc.size()));
    for (const search::TocEntry& entry : toc) {
        auto* item = new QTreeWidgetItem;
        // mid gives an empty string when the title is shorter than the label. A title equal to the
        // label leaves rest empty and is shown whole.
        const QString rest = entry.title.mid(label.size()).trimmed();
        const bool named = entry.title.startsWith(label) && search::bookLabel(entry.title) == label && !rest.isEmpty();
        item->setText(0, named ? rest : entry.title);
        item->setToolTip(0, entry.title);
        // The count column stays empty for records, and the path column shows the record's own
        // path.
        item->setText(2, entry.path);
        item->setData(0, PathRole, entry.path);
        item->setData(0, IsBookRole, false);
        children.append(item);
    }
    book->addChildren(children);
    // A book with no entries loses its arrow once it has been filled.
    book->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Only book rows are hidden or shown; records inside a shown book are never filtered. A blank or
// all-space text shows every book.
void CatalogueView::setFilter(const QString& filterText)
{
    if (m_filter->text() != filterText)
        m_filter->setText(filterText);  // comes back here through textChanged
    const QString needle = filterText.trimmed();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* book = m_tree->topLevelItem(i);
        const bool shown = needle.isEmpty() || book->text(0).contains(needle, Qt::CaseInsensitive)
                           || book->text(2).contains(needle, Qt::CaseInsensitive);
        book->setHidden(!shown);
    }
}

// A linear scan of the top-level rows; returns nullptr when no book has the same key, for example
// before any store is set.
QTreeWidgetItem* CatalogueView::bookItem(const QString& folder) const
{
    const QString key = search::bookKey(folder);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* book = m_tree->topLevelItem(i);
        if (search::bookKey(book->data(0, PathRole).toString()) == key)
            return book;
    }
    return nullptr;
}

// The table of contents is read again only when the record lies in another book. If the path is
// not found in it, the label reads as if there were no current record, while the tooltip still
// holds the path.
void CatalogueView::setCurrentRecord(const QString& path)
{
    if (path == m_currentPath)
        return;
    m_currentPath = path;
    const QString bookKey = search::bookKey(search::bookFolder(path));
    // With no record or no store, the cache is emptied, so updateSteps finds no neighbour.
    if (path.isEmpty() || !m_catalogue) {
        m_currentToc.clear();
        m_currentBookKey.clear();
    } else if (bookKey != m_currentBookKey) {
        m_currentToc = search::tableOfContents(*m_catalogue, search::bookFolder(path));
        m_currentBookKey = bookKey;
    }
    QString title;
    const QString key = search::bookKey(path);
    for (const search::TocEntry& entry : m_currentToc) {
        if (search::bookKey(entry.path) == key) {
            title = entry.title;
            break;
        }
    }
    m_current->setText(title.isEmpty() ? text::t(text::NoCurrent) : text::t(text::Current).arg(title));
    m_current->setToolTip(path);
    updateSteps();
    // Runs after the state above is set, because it reads m_currentPath.
    selectCurrent();
}

// When the book is open but holds no row with the record's key, the tree's current item is left
// unchanged.
void CatalogueView::selectCurrent()
{
    // The current record is marked in its book when that book is open; no book is opened
    // for it, so the list stays as the reader left it.
    QTreeWidgetItem* book = m_currentPath.isEmpty() ? nullptr : bookItem(search::bookFolder(m_currentPath));
    if (!book || !book->isExpanded()) {
        m_tree->setCurrentItem(nullptr);
        return;
    }
    const QString key = search::bookKey(m_currentPath);
    for (int i = 0; i < book->childCount(); ++i) {
        QTreeWidgetItem* item = book->child(i);
        if (search::bookKey(item->data(0, PathRole).toString()) == key) {
            m_tree->setCurrentItem(item);
            m_tree->scrollToItem(item);
            return;
        }
    }
}

// direction is -1 for the record before and +1 for the record after, looked up in m_currentToc.
// Nothing happens when there is no such record.
void CatalogueView::step(int direction)
{
    const std::optional<QString> to = search::neighbour(m_currentToc, m_currentPath, direction);
    if (!to)
        return;
    // Stepping is reading the book: its table of contents opens at the record.
    if (QTreeWidgetItem* book = bookItem(search::bookFolder(*to)))
        book->setExpanded(true);
    // The book was expanded above, and that emits itemExpanded and so runs fillBook. Its rows
    // therefore exist before selectCurrent looks for this record among them.
    setCurrentRecord(*to);
    emit openRecord(*to);
}

// Each button is enabled only when search::neighbour finds a record on its side of the current
// one, so both are off at the ends of the book and when there is no current record.
void CatalogueView::updateSteps()
{
    m_previous->setEnabled(search::neighbour(m_currentToc, m_currentPath, -1).has_value());
    m_next->setEnabled(search::neighbour(m_currentToc, m_currentPath, +1).has_value());
}

}  // namespace orlemis::ui
