#pragma once
// Synthetic stores for the benchmarks, written straight through SQLite (the test fixture's
// writer is too slow for a million rows).
//
//   writeSyntheticStore(folder, 3, [](int i) { return SyntheticRecord{...}; })
//     -> folder/jst.mdb with the three records the function makes, in that order

#include <QByteArray>
#include <QString>

#include <functional>

namespace orlemis::bench {

// Five clauses of medical text that the synthetic records are made of.
extern const QString MedicalPhrases[5];

struct SyntheticRecord {
    QByteArray subject;
    QByteArray htm;
    QByteArray content;
    QByteArray date;
};

// A date that differs from record to record: "20yy-mm-dd 00:00:00" from `i`.
QByteArray syntheticDate(int i);

// Writes the store of `count` records made by `record` into `folder` (made when missing).
bool writeSyntheticStore(const QString& folder, int count, const std::function<SyntheticRecord(int)>& record);

}  // namespace orlemis::bench
