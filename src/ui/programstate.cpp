#include "programstate.h"

namespace orlemis::ui::program {

QString& folder()
{
    static QString value;
    return value;
}

QString& connString()
{
    static QString value;
    return value;
}

}  // namespace orlemis::ui::program
