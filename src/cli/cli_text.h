#pragma once

#include <QCoreApplication>

namespace tlx::cli {

// The one translation context of the program's messages: Cli::tr("...").
class Cli {
    Q_DECLARE_TR_FUNCTIONS(Cli)
};

} // namespace tlx::cli
