// Any bytes as comm.set: what parses must write back as one line that parses the same.
#include "app/comm_file.h"
#include "fuzz_check.h"

#include <QList>

#include <cstddef>
#include <cstdint>

using namespace tlx;
using tlx::fuzz::check;

namespace {

bool isWrittenForm(const QByteArray& line) {
    if (!line.endsWith("\r\n"))
        return false;
    const QList<QByteArray> fields = line.chopped(2).split(',');
    if (fields.size() != 2)
        return false;
    for (const QByteArray& field : fields) {
        bool ok = false;
        const int value = field.toInt(&ok);
        if (!ok || QByteArray::number(value) != field)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto settings = parseCommFile(content);
    if (!settings)
        return 0;
    const QByteArray line = formatCommFile(*settings);
    check(isWrittenForm(line), "the written line is not port,rate CR LF");
    check(parseCommFile(line) == settings, "the written line does not read back the same");
    // A written line is the file's first line whatever follows it.
    check(parseCommFile(line + content) == settings, "what follows the first line changes it");
    return 0;
}
