#include "accessreader.h"

#include "messages.h"

namespace orlemis::search {

Result<std::shared_ptr<Catalogue>> readAccessMaindata(const QString& path)
{
    return Failure{messages::storeUnsupported(path, QStringLiteral("Access 資料庫尚未支援"))};
}

}  // namespace orlemis::search
