#pragma once
// The peers' section of orlemis-bench: every query of the benchmark's file that a peer
// (peers.h) can express, its rows checked against ours and its time set beside ours in the
// same run, in process and as a whole process (the `sqlite3` program on the peers' database
// file, `rg -c` on the export, `orlemis search` with the cache the run wrote).

#include "peers.h"

#include <QString>

#include <vector>

namespace orlemis::search {
class Catalogue;
}

namespace orlemis::bench {

struct PeerBenchQuery {
    QString text;     // as in the file, e.g. "+梅花 杏花"
    PeerQuery query;  // {["梅花", "杏花"], any}
    RowList ours;     // our rows, any order
    double oursMs = 0;  // our in-process time, the median of the main section
};

// Prints the section, one table a peer; rows that differ from ours other than as the
// peer's nature allows are marked NO and counted in its summary.
void benchPeers(const search::Catalogue& catalogue, const QString& storeFolder, const QString& orlemisProgram,
                const std::vector<PeerBenchQuery>& queries, int rounds);

}  // namespace orlemis::bench
