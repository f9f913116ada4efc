#pragma once
// The search switches and the line that tells how the last query was read, in one row
// of the search window's strip:
//
//   [異體通檢] [忽略標點] [進階語法]  讀法：全部符合｜人參（含 人蔘、人参）、白朮｜3 筆｜0.02 秒
//
// With 異體通檢 on, each keyword is named with the other spellings the store holds of it
// (a "…" after them when not every record holding it was read); the patterns that ran
// stay in the line's tooltip (人[參参叅蔘薓]). The keywords are a link: it opens a list of
// each keyword's spellings with their record counts, ticked where the search includes
// them, and the other readings it offers, unticked (余: 餘). A tick adds or drops a
// spelling and asks for the search again; a keyword run as the spellings the reader
// chose is named so: 人參（只取 人參、人蔘）.
// Each switch is a toggle button, also changed with Ctrl+1, Ctrl+2 and Ctrl+3 anywhere in
// the window. With 異體通檢 off, the line offers the variant forms the store holds with
// their record counts (「人參 242 筆 · 人蔘 20,959 筆」); a click on the offer turns the
// switch on and asks for the search again.

#include "search/query/queryswitches.h"
#include "search/engine/spellings.h"
#include "search/engine/variantoffers.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace orlemis::ui {

class SwitchStrip : public QWidget {
    Q_OBJECT
public:
    explicit SwitchStrip(QWidget* parent = nullptr);

    search::QuerySwitches switches() const;
    // Sets the buttons without reporting a change (a history entry being restored).
    void setSwitches(search::QuerySwitches switches);

    // The line after a search: the plan that ran, the rows it gave (0 for none), the time,
    // for each keyword the counts of its variant forms (empty when none are offered), and
    // with variants on, each keyword's spellings in the store (empty: name the patterns).
    // `offered` has, for each keyword of `spellings`, the other readings the store holds.
    void showReading(const search::QueryPlan& plan, std::size_t rows, qint64 milliseconds,
                     const QList<QList<search::VariantCount>>& offers,
                     const std::vector<search::KeywordSpellings>& spellings = {},
                     const std::vector<std::vector<search::Spelling>>& offered = {});
    QString readingText() const;
    // The row count of the line, after the books in scope changed the rows shown.
    void setRowCount(std::size_t rows);

    // Switches as text for a history entry ("vpa" letters for the switches that are on)
    // and back; an unknown text gives all off.
    static QString encode(search::QuerySwitches switches);
    static search::QuerySwitches decode(const QString& text);

signals:
    void switchesChanged(search::QuerySwitches switches);
    // The reader clicked an offer: search again with variants on.
    void variantsOfferAccepted();
    // The reader ticked or unticked a spelling: `keyword` runs as `spellings` from now on
    // (empty: as the variant search has it).
    void spellingsChosen(const QString& keyword, const QStringList& spellings);

private:
    void showSpellingsMenu();

    QToolButton* m_variants;
    QToolButton* m_ignorePunct;
    QToolButton* m_advanced;
    QLabel* m_reading;
    // What the spellings list is made from: the last variant search's keywords.
    std::vector<search::KeywordSpellings> m_spellings;
    std::vector<std::vector<search::Spelling>> m_offered;
    search::SpellingChoice m_chosen;
    // The rest of what the line was last made from, for setRowCount.
    search::QueryPlan m_plan;
    qint64 m_milliseconds = 0;
    QList<QList<search::VariantCount>> m_offers;
    bool m_shown = false;
};

}  // namespace orlemis::ui
