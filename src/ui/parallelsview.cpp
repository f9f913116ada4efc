/*
 * Shows parallel passages as a tree of group rows with hit rows beneath, and a coloured
 * side-by-side comparison of the chosen hit below. find() clears the list, checks the store and
 * the selection's length, then runs search::findParallelHits and groupParallels on a worker
 * thread, which queues its outcome back to showOutcome on the view's thread; showReuse() fills the
 * same tree at once from passages found elsewhere. Both fill m_groups with the address of each
 * group's hit vector, and every hit row stores its group and hit indices, so hitOf() turns a row
 * back into its hit. m_generation and a shared cancel flag keep a stopped or replaced search out
 * of the list.
 */
#include "parallelsview.h"

#include "fonts.h"

#include "search/results/books.h"
#include "search/passages/passagediff.h"

#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <new>

namespace orlemis::ui {

namespace {

// The view's texts, in one place.
namespace text {
const QString Searching = QStringLiteral("搜尋中…");
const QString NoStore = QStringLiteral("尚未開啟資料庫。");
const QString Title = QStringLiteral("書／篇名");
const QString Passage = QStringLiteral("段落");
const QString Similarity = QStringLiteral("相似度");
const QString Length = QStringLiteral("字數");
const QString Selection = QStringLiteral("所選文字");
const QString OutOfMemory = QStringLiteral("記憶體不足，無法列出互見的段落。");
// The numbers go in through arg() in order, so tooShort(5, 8) fills %1 with 5 and %2 with 8.
QString tooShort(int characters, int minimum)
{
    return QStringLiteral("所選文字去掉標點後只有 %1 字，至少要 %2 字。").arg(characters).arg(minimum);
}
QString none(int minimum, double similarity)
{
    return QStringLiteral("沒有找到互見的段落（至少 %1 字、相似度 %2 以上）。").arg(minimum).arg(similarity);
}
QString found(int hits, int books)
{
    return QStringLiteral("互見 %1 處，見於 %2 部書；按 Enter 或連按兩下開啟。").arg(hits).arg(books);
}
QString places(int hits) { return QStringLiteral("%1 處").arg(hits); }
const QString ThisRecord = QStringLiteral("本筆");
QString held(int records, int books) { return QStringLiteral("%1 筆、%2 部書").arg(records).arg(books); }
QString noReuse(const QString& title, int minimum, double similarity)
{
    return QStringLiteral("%1：沒有見於他處的段落（至少 %2 字、相似度 %3 以上）。").arg(title).arg(minimum).arg(similarity);
}
QString reuse(const QString& title, int passages, int records, int books)
{
    return QStringLiteral("%1：%2 段見於他處（%3 筆、%4 部書）；點選一處可並排比對，按 Enter 或連按兩下開啟。")
        .arg(title)
        .arg(passages)
        .arg(records)
        .arg(books);
}
const QString Legend = QStringLiteral(
    "<span style='background:#ffe0a0'>改字</span>　<span style='background:#ffcdd2'>缺字</span>　"
    "<span style='background:#c8e6c9'>增字</span>　<span style='color:#1565c0;text-decoration:underline'>異體</span>　"
    "<span style='color:#9e9e9e'>標點</span>");
}  // namespace text

// The style of each kind of run on either side.
QString styled(const QString& run, search::DiffRun::Kind kind)
{
    // Escapes first so a run's own text, such as "<b>", shows as typed; newlines then become
    // breaks, since rich text would fold them into spaces.
    QString html = run.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // Each kind gets the same colour as its entry in the legend; equal runs stay unstyled.
    switch (kind) {
    case search::DiffRun::Kind::Equal: return html;
    case search::DiffRun::Kind::Variant:
        return QStringLiteral("<span style='color:#1565c0;text-decoration:underline'>%1</span>").arg(html);
    case search::DiffRun::Kind::Changed: return QStringLiteral("<span style='background:#ffe0a0'>%1</span>").arg(html);
    case search::DiffRun::Kind::Deleted: return QStringLiteral("<span style='background:#ffcdd2'>%1</span>").arg(html);
    case search::DiffRun::Kind::Inserted: return QStringLiteral("<span style='background:#c8e6c9'>%1</span>").arg(html);
    case search::DiffRun::Kind::Skipped: return QStringLiteral("<span style='color:#9e9e9e'>%1</span>").arg(html);
    }
    return html;
}

// Code points [start, start + length) of `text`.
QString codePoints(const QString& text, int start, int length)
{
    // Walks code points, stepping two QChars over a surrogate pair, and notes the QChar offset
    // where point `start` begins. For "a", a surrogate pair, then "b", with start 1 and length 1:
    // point 0 moves i to 1, point 1 sets from to 1 and moves i to 3, the loop stops at point 2,
    // giving mid(1, 2), the whole pair. A high surrogate with no low one after it counts as one
    // point.
    qsizetype from = 0;
    qsizetype i = 0;
    int point = 0;
    for (; i < text.size() && point < start + length; ++point) {
        if (point == start)
            from = i;
        i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    }
    // When the text ends at or before `start`, or the length is 0, no point of the span was
    // reached and the result is empty; a span running past the end is cut at the end.
    if (point <= start)
        return {};
    return text.mid(from, i - from);
}

// A passage on one line of the list.
QString oneLine(QString passage)
{
    // Line breaks and tabs become spaces so the passage fits its row; the tooltip keeps the
    // passage unchanged.
    for (QChar& c : passage) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return passage;
}

// Only hit rows carry these roles; group rows have none, so hitOf() gives null for them.
constexpr int BookRole = Qt::UserRole;      // on a hit's item: its book
constexpr int HitRole = Qt::UserRole + 1;   // and its place in the book

}  // namespace

ParallelsView::ParallelsView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("parallelsView"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("parallelsStatus"));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("parallelsList"));
    m_list->setHeaderLabels({text::Title, text::Passage, text::Similarity, text::Length});
    m_list->setRootIsDecorated(true);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    m_list->setColumnWidth(0, 220);

    // Builds one side: a title label above a browser in a margin-free box; the title pointer is
    // set through the reference, so the caller's member receives it.
    auto side = [this](const QString& name, QLabel*& title) {
        auto* box = new QWidget(this);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        title = new QLabel(box);
        auto* browser = new QTextBrowser(box);
        browser->setObjectName(name);
        browser->setFont(mingFont(13));
        // Clicking a link in the shown text does not make the browser navigate away from it.
        browser->setOpenLinks(false);
        layout->addWidget(title);
        layout->addWidget(browser);
        return std::pair{box, browser};
    };
    auto [selectionBox, selectionSide] = side(QStringLiteral("parallelsSelection"), m_selectionTitle);
    auto [passageBox, passageSide] = side(QStringLiteral("parallelsPassage"), m_passageTitle);
    m_selectionSide = selectionSide;
    m_passageSide = passageSide;
    m_selectionTitle->setText(text::Selection);

    auto* sides = new QSplitter(Qt::Horizontal, this);
    sides->addWidget(selectionBox);
    sides->addWidget(passageBox);
    auto* legend = new QLabel(text::Legend, this);
    legend->setObjectName(QStringLiteral("parallelsLegend"));
    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(sides);
    lowerLayout->addWidget(legend);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("parallelsSplitter"));
    split->addWidget(m_list);
    split->addWidget(lower);
    // The list gets three parts of the spare height, the sides and legend two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(split);

    // Moving the current row redraws the two sides; activating a hit row asks for its record's Htm
    // path with the hit's start and length, while group rows do nothing.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { showHit(item); });
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (const search::ParallelHit* hit = hitOf(item))
            emit openRecord(recordText(hit->record, search::Catalogue::Column::Htm), hit->start, hit->length);
    });
}

// Joins the worker before the members go, so the thread never outlives the view it reports to.
ParallelsView::~ParallelsView() { stopSearch(); }

void ParallelsView::setCatalogue(std::shared_ptr<const search::Catalogue> catalogue,
                                 std::shared_ptr<const search::ContentIndex> index)
{
    // The running search is stopped before the store is swapped; the worker holds its own copies
    // of the old store and index until it ends.
    stopSearch();
    m_catalogue = std::move(catalogue);
    m_index = std::move(index);
    clearList();
}

void ParallelsView::clearList()
{
    // m_groups holds addresses inside m_books and m_reused, so it is emptied together with them
    // and the list.
    m_groups.clear();
    m_list->clear();
    m_books.clear();
    m_reused.clear();
    m_selectionSide->clear();
    m_passageSide->clear();
    m_passageTitle->clear();
}

QTreeWidgetItem* ParallelsView::addHit(QTreeWidgetItem* parent, const search::ParallelHit& hit, std::size_t group,
                                       std::size_t index, const QString& title)
{
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, title);
    item->setToolTip(0, recordText(hit.record, search::Catalogue::Column::Htm));
    item->setText(1, oneLine(hit.passage));
    item->setToolTip(1, hit.passage);
    // A similarity of 0.875 shows as "87.5%", one decimal, right-aligned like the length.
    item->setText(2, QStringLiteral("%1%").arg(hit.similarity() * 100, 0, 'f', 1));
    item->setText(3, QString::number(hit.characters));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    // Indices rather than pointers are stored; hitOf() checks them against m_groups before use.
    item->setData(0, BookRole, qulonglong(group));
    item->setData(0, HitRole, qulonglong(index));
    return item;
}

void ParallelsView::showReuse(const QString& title, const QString& content, std::vector<search::ReusedPassage> passages,
                              const search::ParallelOptions& options, const QString& error)
{
    // Stops any search and takes a new generation, so an outcome the stopped worker had already
    // queued is dropped by showOutcome.
    stopSearch();
    ++m_generation;
    clearList();
    m_text = content;
    m_options = options;
    m_selectionTitle->setText(text::ThisRecord);
    // The passages are moved in before m_groups takes the address of each one's hits; those
    // addresses hold until the next clearList, since m_reused is not resized before then.
    m_reused = std::move(passages);
    // The sets count each record and each book once, however many passages or hits name them; a
    // book is keyed by the folder of the record's Htm path.
    QSet<std::uint32_t> records;
    QSet<QString> books;
    for (std::size_t p = 0; p < m_reused.size(); ++p) {
        const search::ReusedPassage& passage = m_reused[p];
        m_groups.push_back(&passage.hits);
        auto* top = new QTreeWidgetItem(m_list);
        top->setText(0, text::held(passage.records, passage.books));
        top->setText(1, oneLine(passage.text));
        top->setToolTip(1, passage.text);
        top->setText(2, QStringLiteral("%1%").arg(passage.similarity * 100, 0, 'f', 1));
        top->setText(3, QString::number(search::comparedCharacters(passage.text)));
        top->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        top->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        QFont bold = top->font(0);
        bold.setBold(true);
        top->setFont(0, bold);
        for (std::size_t h = 0; h < passage.hits.size(); ++h) {
            const search::ParallelHit& hit = passage.hits[h];
            const QString htm = recordText(hit.record, search::Catalogue::Column::Htm);
            records.insert(hit.record);
            books.insert(search::bookKey(search::bookFolder(htm)));
            addHit(top, hit, p, h, recordText(hit.record, search::Catalogue::Column::Subject));
        }
    }
    m_list->expandAll();
    // An error wins over both the empty message and the summary.
    if (!error.isEmpty())
        m_status->setText(error);
    else if (m_reused.empty())
        m_status->setText(text::noReuse(title, m_options.minLength, m_options.similarity));
    else
        m_status->setText(text::reuse(title, int(m_reused.size()), int(records.size()), int(books.size())));
    // Selects the first hit of the first passage, when it has one, so the sides show a comparison
    // at once; finished reports the passage count here, not a hit count.
    if (!m_reused.empty() && m_list->topLevelItem(0)->childCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0)->child(0));
    emit finished(int(m_reused.size()));
}

void ParallelsView::stopSearch()
{
    if (m_cancel)
        m_cancel->store(true);
    if (m_worker.joinable())
        m_worker.join();
    m_cancel.reset();
    m_searching = false;
}

void ParallelsView::find(const QString& selection, const search::ParallelOptions& options)
{
    // Stops the earlier search first, then takes a new generation, so any outcome it had queued is
    // ignored.
    stopSearch();
    const unsigned generation = ++m_generation;
    m_text = selection;
    m_options = options;
    clearList();
    m_selectionTitle->setText(text::Selection);
    // With no store or too short a selection, the status says why and finished(0) is emitted
    // without starting a thread.
    if (!m_catalogue) {
        m_status->setText(text::NoStore);
        emit finished(0);
        return;
    }
    const int characters = search::comparedCharacters(selection);
    // At least one counted character is always needed: with minLength 0 an empty selection still
    // fails, as 0 < max(1, 0); with minLength 8 a selection counting 5 fails as tooShort(5, 8).
    if (characters < std::max(1, options.minLength)) {
        m_status->setText(text::tooShort(characters, options.minLength));
        emit finished(0);
        return;
    }
    m_status->setText(text::Searching);
    m_searching = true;
    // A fresh flag for each search, shared with the worker, which keeps it alive for its whole
    // run.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    // The thread holds the store and the index for as long as it runs; the view waits for it
    // before it goes (or before the next search), so the result always has a view to go to.
    m_worker = std::thread([this, catalogue = m_catalogue, index = m_index, cancel, selection, options, generation] {
        // The copied options get the thread's own index and cancel flag, replacing any the caller
        // set.
        search::ParallelOptions o = options;
        o.index = index.get();
        o.cancel = cancel.get();
        Outcome outcome;
        // A failed search carries its error text; running out of memory is caught so it does not
        // leave the thread as an uncaught exception, ending instead as the out-of-memory message
        // with no books.
        try {
            auto hits = search::findParallelHits(*catalogue, selection, o);
            if (hits)
                outcome.books = search::groupParallels(*catalogue, std::move(hits).value());
            else
                outcome.error = hits.error();
        } catch (const std::bad_alloc&) {
            outcome.books.clear();
            outcome.error = text::OutOfMemory;
        }
        // A cancelled search posts nothing.
        if (cancel->load())
            return;
        // Queued onto the view's thread, where showOutcome may touch the widgets; the outcome is
        // moved into the call.
        QMetaObject::invokeMethod(
            this, [this, generation, outcome = std::move(outcome)]() mutable { showOutcome(generation, std::move(outcome)); },
            Qt::QueuedConnection);
    });
}

void ParallelsView::showOutcome(unsigned generation, Outcome outcome)
{
    if (generation != m_generation)
        return;  // a later search has begun
    // The worker posts this call as its last step, so the join waits at most for it to return and
    // leaves m_worker free for the next find.
    if (m_worker.joinable())
        m_worker.join();
    m_searching = false;
    // m_books is filled before m_groups takes the address of each book's hits.
    m_books = std::move(outcome.books);
    int hits = 0;
    for (std::size_t b = 0; b < m_books.size(); ++b) {
        const search::ParallelBook& book = m_books[b];
        m_groups.push_back(&book.hits);
        auto* bookItem = new QTreeWidgetItem(m_list);
        // A book without a label is shown by its folder.
        bookItem->setText(0, book.label.isEmpty() ? book.folder : book.label);
        bookItem->setToolTip(0, book.folder);
        bookItem->setText(1, text::places(int(book.hits.size())));
        QFont bold = bookItem->font(0);
        bold.setBold(true);
        bookItem->setFont(0, bold);
        for (std::size_t h = 0; h < book.hits.size(); ++h) {
            addHit(bookItem, book.hits[h], b, h, recordText(book.hits[h].record, search::Catalogue::Column::Subject));
            ++hits;
        }
    }
    m_list->expandAll();
    if (!outcome.error.isEmpty())
        m_status->setText(outcome.error);
    else if (hits == 0)
        m_status->setText(text::none(m_options.minLength, m_options.similarity));
    else
        m_status->setText(text::found(hits, int(m_books.size())));
    // Selects the first hit of the first book so the sides show a comparison at once.
    if (hits > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0)->child(0));
    emit finished(hits);
}

const search::ParallelHit* ParallelsView::hitOf(QTreeWidgetItem* item) const
{
    // Null for no row, for a group row, or for indices outside the groups now on show.
    if (!item || !item->data(0, HitRole).isValid())
        return nullptr;
    const std::size_t g = item->data(0, BookRole).toULongLong();
    const std::size_t h = item->data(0, HitRole).toULongLong();
    if (g >= m_groups.size() || h >= m_groups[g]->size())
        return nullptr;
    return &(*m_groups[g])[h];
}

QString ParallelsView::recordText(std::uint32_t record, search::Catalogue::Column column) const
{
    // An out-of-range record or a missing value gives an empty string; a value is decoded as UTF-8
    // bytes of its given size.
    if (!m_catalogue || record >= m_catalogue->size())
        return {};
    const search::Catalogue::Value v = m_catalogue->value(record, column);
    return v ? QString::fromUtf8(v->data(), qsizetype(v->size())) : QString();
}

void ParallelsView::showHit(QTreeWidgetItem* item)
{
    const search::ParallelHit* hit = hitOf(item);
    // A group row or no row clears both sides and the passage title.
    if (!hit) {
        m_selectionSide->clear();
        m_passageSide->clear();
        m_passageTitle->clear();
        return;
    }
    // The hit's span is counted in code points of m_text, the selection or the record's content,
    // and codePoints() cuts it out by that count.
    const QString part = codePoints(m_text, hit->selectionStart, hit->selectionLength);
    QString left;
    QString right;
    // Each diff run adds its selection text to the left and its passage text to the right, both
    // styled by the run's kind and the options' variants deciding what counts as a variant.
    for (const search::DiffRun& run : search::diffPassages(part, hit->passage, m_options.variants)) {
        left += styled(run.selection, run.kind);
        right += styled(run.passage, run.kind);
    }
    m_selectionSide->setHtml(left);
    m_passageSide->setHtml(right);
    m_passageTitle->setText(recordText(hit->record, search::Catalogue::Column::Subject));
}

}  // namespace orlemis::ui
