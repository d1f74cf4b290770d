#include "line/framing.h"

#include "line/endpoint.h"

namespace tlx::line {

QByteArray MbapFraming::wrap(const QByteArray& rtuFrame) {
    std::optional<QByteArray> adu =
        aduBytesFromRtu(rtuFrame, static_cast<quint16>(transaction_ + 1));
    if (!adu)
        return {};
    ++transaction_;
    awaiting_ = true;
    return *std::move(adu);
}

QByteArray MbapFraming::unwrap(const QByteArray& bytes) {
    QByteArray rtu;
    stream_.append(bytes);
    while (const std::optional<AduView> adu = stream_.next()) {
        if (!awaiting_ || adu->transaction != transaction_ || adu->pdu.isEmpty())
            continue;
        awaiting_ = false;
        rtu += rtuFromAdu(*adu);
    }
    return rtu;
}

void MbapFraming::reset() {
    stream_.clear();
    awaiting_ = false;
}

std::unique_ptr<Framing> framingFor(Transport transport) {
    if (transport == Transport::ModbusTcp)
        return std::make_unique<MbapFraming>();
    return std::make_unique<RtuFraming>();
}

} // namespace tlx::line
