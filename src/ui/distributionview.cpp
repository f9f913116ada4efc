/*
 * Draws how a result spreads over its books and keeps the counting behind it. DistributionView
 * holds the rows, the keywords and the store's book list. tallies() counts hits per row with
 * search::countRows over search::threadCount() threads and groups them per book with
 * search::tallyBooks, and the result stays cached until setResult or setStoreBooks clears
 * m_counted. showBars turns the cached tallies into bars with search::chartBars, in the order
 * picked in the combo box. BookChart lays those bars out as fixed-height rows under a legend
 * header, paints them, and maps the mouse back to rows for hover, tooltips and bookClicked, which
 * the view re-emits as limitToBook.
 */
#include "distributionview.h"

#include "search/results/hits.h"
#include "search/results/resultexport.h"
#include "search/base/workshare.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace orlemis::ui {

namespace {

namespace text {
const char16_t* const ByRecords = u"依筆數";
const char16_t* const ByHits = u"依次數";
const char16_t* const ByStore = u"依書序";
const char16_t* const OrderTip = u"長條的排列：筆數多的在前、關鍵字次數多的在前，或依書目在資料庫中的先後（都取筆數最多的 30 本）";
const char16_t* const Records = u"筆數";
const char16_t* const Hits = u"次數";
const char16_t* const Others = u"其他（%1 本）";
const char16_t* const Summary = u"%1 本書｜%2 筆｜關鍵字 %3 次";
const char16_t* const NoResult = u"還沒有查詢結果";
const char16_t* const BarTip = u"%1\n%2\n%3 筆｜%4 次\n按一下：只查這本書";
const char16_t* const OthersTip = u"其他 %1 本書\n%2 筆｜%3 次";
const char16_t* const ChartTip = u"每本書的筆數與關鍵字次數；按一下書名或長條，結果只列這本書";
// Each text becomes a QString where it is used.
QString t(const char16_t* s) { return QString::fromUtf16(s); }
}  // namespace text

// A book row's two bars use the records and hits colours. The shared row uses the grey for both
// bars, with its hits bar lightened. Rows of books the result is limited to get the pale fill
// behind them.
const QColor RecordsColour(58, 110, 165);
const QColor HitsColour(204, 112, 34);
const QColor OthersColour(150, 150, 150);
const QColor ScopedColour(255, 243, 196);

// Counts are formatted with this locale's digit grouping; paintEvent reserves room for a grouped
// seven-digit number beside each bar.
QString number(std::int64_t n)
{
    return QLocale(QLocale::Chinese, QLocale::Taiwan).toString(qlonglong(n));
}

}  // namespace

BookChart::BookChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bookChart"));
    // Tracking lets mouseMoveEvent run with no button held, for the hover shading and the cursor.
    setMouseTracking(true);
    setAccessibleName(text::t(text::ChartTip));
    // This is allowed because paintEvent fills the whole rect with the Base colour before drawing
    // anything.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BookChart::setBars(std::vector<search::BookBar> bars)
{
    m_bars = std::move(bars);
    // The old hover index may name another row, or none, in the new list.
    m_hover = -1;
    // The new row count changes sizeHint's height; this lets the scroll area resize the chart to
    // it.
    updateGeometry();
    adjustSize();
    update();
}

void BookChart::setScoped(const QStringList& bookKeys)
{
    m_scoped = bookKeys;
    update();
}

int BookChart::rowHeight() const
{
    // Two bars stacked, each about a line high, with 3 pixels above and below. Example: a font
    // height of 16 gives rows of 38 and bars of (38-6)/2 = 16.
    return 2 * fontMetrics().height() + 6;
}

int BookChart::headerHeight() const
{
    return fontMetrics().height() + 10;
}

QString BookChart::barLabel(const search::BookBar& bar) const
{
    if (bar.others)
        return text::t(text::Others).arg(bar.books);
    // Falls back from the label to the folder, then to a backslash when both are empty.
    return bar.label.isEmpty() ? (bar.folder.isEmpty() ? QStringLiteral("\\") : bar.folder) : bar.label;
}

int BookChart::labelWidth() const
{
    int widest = 0;
    for (const search::BookBar& bar : m_bars)
        widest = std::max(widest, fontMetrics().horizontalAdvance(barLabel(bar)));
    // A little slack: text shaped with fallback faces can come out wider than measured.
    widest += fontMetrics().horizontalAdvance(QStringLiteral("  "));
    // The lower bound wins when the widget is narrow. Example: a widget 400 wide with a 200-pixel
    // label gives 160; a widget 100 wide gives 60.
    return std::clamp(widest, 60, std::max(60, width() * 2 / 5));
}

QRect BookChart::rowRect(int index) const
{
    return QRect(0, headerHeight() + index * rowHeight(), width(), rowHeight());
}

int BookChart::barAt(const QPoint& at) const
{
    // Without this check, a point in the header would truncate to row 0. Example: header 26, row
    // 38, y 10 gives (10-26)/38 = 0.
    if (at.y() < headerHeight())
        return -1;
    const int index = (at.y() - headerHeight()) / rowHeight();
    return index >= 0 && index < int(m_bars.size()) ? index : -1;
}

QSize BookChart::sizeHint() const
{
    // The height grows with the bars, so the scroll area scrolls once they outnumber its view.
    return QSize(420, headerHeight() + int(m_bars.size()) * rowHeight() + 4);
}

QSize BookChart::minimumSizeHint() const
{
    return QSize(240, sizeHint().height());
}

void BookChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const QFontMetrics fm = fontMetrics();
    const int pad = 6;

    // The legend: what each of a row's two bars counts.
    int x = pad;
    // Centres the legend line vertically in the header.
    const int legendY = (headerHeight() - fm.height()) / 2;
    for (const auto& [colour, label] : {std::pair{RecordsColour, text::t(text::Records)}, std::pair{HitsColour, text::t(text::Hits)}}) {
        p.fillRect(QRect(x, legendY + fm.height() / 4, fm.height() / 2 + 4, fm.height() / 2), colour);
        x += fm.height() / 2 + 8;
        p.setPen(palette().color(QPalette::Text));
        p.drawText(QRect(x, legendY, fm.horizontalAdvance(label) + 2, fm.height()), Qt::AlignVCenter, label);
        x += fm.horizontalAdvance(label) + 16;
    }

    // The books' bars share one scale; the bar of the others, which may count more than
    // any book, is cut at the longest and marked so.
    int mostRecords = 1;
    // Only the books set the scale. Starting at 1 keeps the divisions in length() from dividing by
    // zero when there are no bars or every count is zero.
    std::int64_t mostHits = 1;
    for (const search::BookBar& bar : m_bars) {
        if (bar.others)
            continue;
        mostRecords = std::max(mostRecords, bar.records);
        mostHits = std::max(mostHits, bar.hits);
    }
    const int labelW = labelWidth();
    const int barLeft = pad + labelW + 10;
    const int numberW = fm.horizontalAdvance(QStringLiteral("0,000,000")) + pad;
    // At least 10 pixels, so bars stay visible in a very narrow widget.
    const int barSpan = std::max(10, width() - barLeft - numberW - pad);
    const int barH = (rowHeight() - 6) / 2;

    for (int i = 0; i < int(m_bars.size()); ++i) {
        const search::BookBar& bar = m_bars[std::size_t(i)];
        const QRect row = rowRect(i);
        // Shading is matched on the folder's book key, the form setScoped receives.
        if (!bar.others && m_scoped.contains(search::bookKey(bar.folder)))
            p.fillRect(row, ScopedColour);
        // The shared row is not clickable, so it gets no hover shade.
        if (i == m_hover && !bar.others) {
            QColor hover = palette().color(QPalette::Highlight);
            hover.setAlpha(40);
            p.fillRect(row, hover);
        }
        p.setPen(palette().color(QPalette::Text));
        const QRect labelRect(pad, row.top(), labelW, row.height());
        p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignRight, fm.elidedText(barLabel(bar), Qt::ElideRight, labelW));

        auto length = [barSpan](std::int64_t n, std::int64_t most) {
            // Proportional to the scale, with any nonzero count at least 2 pixels and no bar
            // longer than barSpan. Example: barSpan 200, n 3, most 500 gives 600/500 = 1, raised
            // to 2.
            return int(std::min<std::int64_t>(barSpan, std::max<std::int64_t>(n > 0 ? 2 : 0, barSpan * n / most)));
        };
        const QRect recordsBar(barLeft, row.top() + 3, length(bar.records, mostRecords), barH);
        const QRect hitsBar(barLeft, row.top() + 3 + barH, length(bar.hits, mostHits), barH);
        p.fillRect(recordsBar, bar.others ? OthersColour : RecordsColour);
        p.fillRect(hitsBar, bar.others ? OthersColour.lighter(120) : HitsColour);
        // A bar cut at the scale's end gets a break near its end.
        p.setPen(QPen(palette().color(QPalette::Base), 2));
        // Only the shared row can exceed the scale, since the scale is the maximum over the books.
        for (const auto& [cut, box] : {std::pair{bar.records > mostRecords, recordsBar}, std::pair{bar.hits > mostHits, hitsBar}}) {
            if (cut)
                p.drawLine(box.right() - 12, box.bottom() + 1, box.right() - 6, box.top() - 1);
        }
        p.setPen(palette().color(QPalette::Text));
        // Each count is written just past the end of its bar.
        p.drawText(QRect(recordsBar.right() + 4, recordsBar.top(), numberW, barH), Qt::AlignVCenter,
                   number(bar.records));
        p.drawText(QRect(hitsBar.right() + 4, hitsBar.top(), numberW, barH), Qt::AlignVCenter, number(bar.hits));
    }
}

void BookChart::mouseMoveEvent(QMouseEvent* event)
{
    const int at = barAt(event->position().toPoint());
    // Repaints only when the row under the mouse changes.
    if (at != m_hover) {
        m_hover = at;
        update();
    }
    const bool book = at >= 0 && !m_bars[std::size_t(at)].others;
    setCursor(book ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void BookChart::mousePressEvent(QMouseEvent* event)
{
    const int at = barAt(event->position().toPoint());
    // Non-left clicks, clicks outside the rows and clicks on the shared row go to QWidget's
    // handler.
    if (event->button() != Qt::LeftButton || at < 0 || m_bars[std::size_t(at)].others)
        return QWidget::mousePressEvent(event);
    emit bookClicked(m_bars[std::size_t(at)].folder);
}

void BookChart::leaveEvent(QEvent* event)
{
    // Clears the hover so no row stays shaded after the mouse leaves the chart.
    m_hover = -1;
    update();
    QWidget::leaveEvent(event);
}

bool BookChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int at = barAt(help->pos());
        if (at < 0) {
            QToolTip::showText(help->globalPos(), text::t(text::ChartTip), this);
        } else {
            const search::BookBar& bar = m_bars[std::size_t(at)];
            // Over the shared row the tip gives its book count and totals; over a book row it
            // gives label, folder and counts.
            const QString tip = bar.others ? text::t(text::OthersTip).arg(bar.books).arg(number(bar.records), number(bar.hits))
                                           : text::t(text::BarTip).arg(barLabel(bar), bar.folder.isEmpty() ? QStringLiteral("\\") : bar.folder,
                                                                       number(bar.records), number(bar.hits));
            // Passing the row's rect makes Qt hide the tip once the mouse leaves that row.
            QToolTip::showText(help->globalPos(), tip, this, rowRect(at));
        }
        // Returning true marks the tooltip event handled, so QWidget shows no tip of its own.
        return true;
    }
    return QWidget::event(event);
}

DistributionView::DistributionView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("distributionView"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_order = new QComboBox(this);
    m_order->setObjectName(QStringLiteral("chartOrder"));
    m_order->addItems({text::t(text::ByRecords), text::t(text::ByHits), text::t(text::ByStore)});
    m_order->setToolTip(text::t(text::OrderTip));
    m_order->setAccessibleName(text::t(text::OrderTip));
    // Changing the order only redraws from the cached tallies; it does not recount.
    connect(m_order, &QComboBox::currentIndexChanged, this, &DistributionView::showBars);
    m_summary = new QLabel(text::t(text::NoResult), this);
    m_summary->setObjectName(QStringLiteral("chartSummary"));
    top->addWidget(m_order);
    top->addWidget(m_summary, 1);
    layout->addLayout(top);

    m_chart = new BookChart(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("chartScroll"));
    // The chart's width follows the viewport and its height comes from sizeHint.
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_chart);
    m_scroll->setBackgroundRole(QPalette::Base);
    layout->addWidget(m_scroll, 1);
    connect(m_chart, &BookChart::bookClicked, this, &DistributionView::limitToBook);
}

void DistributionView::setStoreBooks(std::vector<search::Book> books)
{
    m_storeBooks = std::move(books);
    // The by-store order depends on these books, so the tallies are recounted. Counting runs now
    // only when the view is visible; otherwise it runs on the next showEvent.
    m_counted = false;
    if (isVisible())
        refresh();
}

void DistributionView::setResult(std::shared_ptr<const search::ResultRows> rows, const QStringList& hitKeywords)
{
    m_rows = std::move(rows);
    m_keywords = hitKeywords;
    m_counted = false;
    // Stale tallies are dropped at once rather than kept until the recount.
    m_tallies.clear();
    if (isVisible())
        refresh();
}

void DistributionView::setScoped(const QStringList& bookKeys)
{
    m_chart->setScoped(bookKeys);
}

const std::vector<search::BookTally>& DistributionView::tallies()
{
    if (!m_counted) {
        // With no rows, the tallies stay empty.
        m_counted = true;
        m_tallies.clear();
        if (m_rows) {
            const search::HitMatcher matcher(m_keywords);
            const std::vector<int> hits =
                matcher.isEmpty() ? std::vector<int>() : search::countRows(*m_rows, matcher, search::threadCount());
            m_tallies = search::tallyBooks(*m_rows, hits, m_storeBooks);
        }
    }
    return m_tallies;
}

void DistributionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // refresh returns at once when the tallies are already counted, so showing the view again
    // neither recounts nor redraws.
    refresh();
}

void DistributionView::refresh()
{
    if (m_counted)
        return;
    // Counting blocks the UI thread until countRows returns, hence the wait cursor around it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    tallies();
    QApplication::restoreOverrideCursor();
    showBars();
}

void DistributionView::showBars()
{
    const auto order = std::array{search::BarOrder::ByRecords, search::BarOrder::ByHits,
                                  search::BarOrder::ByStore}[std::size_t(std::clamp(m_order->currentIndex(), 0, 2))];
    m_chart->setBars(search::chartBars(m_tallies, order));
    // With no result the chart is still cleared, since empty tallies give an empty set of bars.
    if (!m_rows) {
        m_summary->setText(text::t(text::NoResult));
        return;
    }
    // Hits are summed over every book in 64 bits. The summary gives the number of books, the rows
    // of the result and that sum.
    std::int64_t hits = 0;
    for (const search::BookTally& t : m_tallies)
        hits += t.hits;
    m_summary->setText(text::t(text::Summary).arg(number(qint64(m_tallies.size())), number(qint64(m_rows->size())), number(hits)));
}

}  // namespace orlemis::ui
