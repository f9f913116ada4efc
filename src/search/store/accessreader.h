#pragma once
// Reading the `maindata` table of a Microsoft Access (Jet 3/4) database file.

#include "search/store/catalogue.h"
#include "search/base/result.h"

#include <QString>

#include <memory>

namespace orlemis::search {

// Reads every live row of `maindata(subject, htm, content, date)` into a catalogue.
// Text and memo values are decoded from the row bytes in full (no length cut, characters
// outside the BMP kept); dates become "YYYY-MM-DD HH:MM:SS", also before 1899-12-30;
// NULL stays NULL. A damaged or unsupported file fails with a message that names the file
// and the cause; no partial catalogue is ever returned.
Result<std::shared_ptr<Catalogue>> readAccessMaindata(const QString& path);

}  // namespace orlemis::search
