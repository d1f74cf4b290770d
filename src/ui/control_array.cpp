/*
 * Splits a name like "box(3)" into "box" and 3; without a readable index the whole name returns
 * with -1.
 */
#include "ui/control_array.h"

namespace tlx {

ArrayName splitArrayName(const QString& name) {
    const qsizetype open = name.indexOf(QLatin1Char('('));
    if (open < 0 || !name.endsWith(QLatin1Char(')')))
        return {name, -1};
    bool ok = false;
    const int index = name.mid(open + 1, name.size() - open - 2).toInt(&ok);
    return ok ? ArrayName{name.left(open), index} : ArrayName{name, -1};
}

} // namespace tlx
