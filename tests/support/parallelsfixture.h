#pragma once
// A small library with one passage planted in several books, each copy changed in its own
// way, for the parallel-passage tests (engine, command line, view). The passage is the
// 桂枝湯 clause of 傷寒論: 43 characters once punctuation is left out.
//
//   shang\012.htm  the passage as it stands (the source of a selection)
//   jin\021.htm    the same words, other punctuation                 whole, 1.000
//   qian\009.htm   three characters inserted (脈 脈 宜)               whole, ed 3
//   wai\002.htm    four characters left out (而 者 者 者), after a
//                  clause of shang\012 with one character changed    whole, ed 4
//   yizong\001.htm the passage in simplified characters: with 異體通檢 whole, without it
//                  only its first 21 characters, which need no folding, as a part
//   za\001.htm     one character in four changed: below the threshold  none
//   shang\013.htm  two stretches of the passage, apart                two parts
//   tang\001.htm   a poem                                            none

#include <support/storefixture.h>

#include <QString>
#include <QVector>

namespace orlemis::testing {

inline QString plantedPassage()
{
    return QStringLiteral("太陽中風，陽浮而陰弱，陽浮者熱自發，陰弱者汗自出，嗇嗇惡寒，淅淅惡風，翕翕發熱，鼻鳴乾嘔者，桂枝湯主之。");
}

// The copies as planted, each once in its record's content.
inline QString plantedPunctuation()
{
    return QStringLiteral("太陽中風：陽浮而陰弱。陽浮者，熱自發；陰弱者，汗自出。嗇嗇惡寒、淅淅惡風、翕翕發熱、鼻鳴乾嘔者，桂枝湯主之");
}
inline QString plantedInsertions()
{
    return QStringLiteral("太陽中風，陽脈浮而陰脈弱，陽浮者熱自發，陰弱者汗自出，嗇嗇惡寒，淅淅惡風，翕翕發熱，鼻鳴乾嘔者，宜桂枝湯主之");
}
inline QString plantedDeletions()
{
    return QStringLiteral("太陽中風，陽浮陰弱，陽浮熱自發，陰弱汗自出，嗇嗇惡寒，淅淅惡風，翕翕發熱，鼻鳴乾嘔，桂枝湯主之");
}
inline QString plantedSimplified()
{
    return QStringLiteral("太陽中風，陽浮而陰弱，陽浮者熱自發，陰弱者汗自出，啬啬恶寒，淅淅恶风，翕翕发热，鼻鸣乾呕者，桂枝汤主之");
}
inline QString plantedBelow()
{
    return QStringLiteral("太陽中甲，陽浮而乙弱，陽丙者熱自丁，陰弱戊汗自出，己嗇惡寒，淅庚惡風，翕翕辛熱，鼻壬乾嘔癸，桂枝子主之");
}
inline QString plantedFirstPart() { return QStringLiteral("陽浮者熱自發，陰弱者汗自出"); }
inline QString plantedSecondPart() { return QStringLiteral("鼻鳴乾嘔者，桂枝湯主之"); }

// 傷寒論's definition of 中風, and the same with one character changed (為 → 曰).
inline QString plantedClause() { return QStringLiteral("太陽病，發熱，汗出，惡風，脈緩者，名為中風。"); }
inline QString plantedClauseChanged() { return QStringLiteral("太陽病，發熱汗出，惡風脈緩者，名曰中風。"); }

inline QVector<StoreRecord> plantedRecords()
{
    return {
        {"傷寒論 辨太陽病脈證并治上", "shang\\012.htm",
         plantedClause() + plantedPassage() + "太陽病，頭痛發熱，汗出惡風者，桂枝湯主之。", "2020-01-12 00:00:00", {}},
        {"金匱要略 婦人產後病", "jin\\021.htm",
         "產後風，續之數十日不解，頭微痛，惡寒，時時有熱。" + plantedPunctuation() + "。", "2020-02-21 00:00:00", {}},
        {"千金要方 傷寒上", "qian\\009.htm", "論曰：" + plantedInsertions() + "。", "2020-03-09 00:00:00", {}},
        {"外臺秘要 傷寒", "wai\\002.htm", plantedClauseChanged() + "又云：" + plantedDeletions() + "。",
         "2020-04-02 00:00:00", {}},
        {"醫宗金鑑 訂正傷寒論注", "yizong\\001.htm", plantedSimplified() + "。", "2020-05-01 00:00:00", {}},
        {"雜錄 甲", "za\\001.htm", plantedBelow() + "。", "2020-06-01 00:00:00", {}},
        {"傷寒論 辨太陽病脈證并治中", "shang\\013.htm",
         "其脈" + plantedFirstPart() + "，此條與他處相參，讀者詳之，不可以一端求也。" + plantedSecondPart() + "。",
         "2020-01-13 00:00:00", {}},
        {"唐詩 卷一", "tang\\001.htm", "床前明月光，疑是地上霜。舉頭望明月，低頭思故鄉。", "2020-07-01 00:00:00", {}},
    };
}

}  // namespace orlemis::testing
