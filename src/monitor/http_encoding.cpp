/*
 * Chooses between a gzip and a plain body for an answer. encodedResponse asks acceptsGzip about
 * the request, compresses the body if it may, and falls back to the plain one when gzip returns
 * nothing.
 */
#include "monitor/http_encoding.h"

#include <QHttpServerRequest>

#include <libdeflate.h>

#include <memory>
#include <optional>

namespace tlx::monitor {

bool acceptsGzip(const QHttpServerRequest& request) {
    // gzip's own entry wins over "*"; an entry with q=0 refuses.
    std::optional<bool> gzipEntry;
    std::optional<bool> anyEntry;
    for (const QByteArray& item : request.value("Accept-Encoding").split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray coding = parts.first().trimmed().toLower();
        bool accepted = true;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            // An entry without a q counts as accepted. Text that is no number converts to 0, so it
            // refuses as q=0 does.
            const QByteArray parameter = parts[i].trimmed().toLower();
            if (parameter.startsWith("q="))
                accepted = parameter.mid(2).toDouble() > 0;
        }
        if (coding == "gzip")
            gzipEntry = accepted;
        else if (coding == "*")
            anyEntry = accepted;
    }
    // "gzip;q=0, *" gives false, from gzip's own entry; "br, *;q=0.5" has none, so the star's true
    // counts; a missing header leaves both unset and gives false.
    return gzipEntry.value_or(anyEntry.value_or(false));
}

QByteArray gzip(const QByteArray& body) {
    // Level 1: several times faster than zlib's default for a little more size. One compressor a
    // thread, made once: it holds a few hundred KiB of tables.
    struct Free {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    // One compressor must not be used by two threads at once, hence thread_local; the deleter
    // frees it when its thread ends.
    thread_local const std::unique_ptr<libdeflate_compressor, Free> compressor(
        libdeflate_alloc_compressor(1));
    if (!compressor)
        return {};
    const auto size = static_cast<std::size_t>(body.size());
    // The bound is the worst case for this size, so even a body that does not shrink fits. The
    // bytes can stay uninitialised because truncate() cuts off those not written.
    QByteArray out(static_cast<qsizetype>(libdeflate_gzip_compress_bound(compressor.get(), size)),
                   Qt::Uninitialized);
    const std::size_t written =
        libdeflate_gzip_compress(compressor.get(), body.constData(), size, out.data(), out.size());
    out.truncate(static_cast<qsizetype>(written));
    return out; // empty when it did not fit, which the bound rules out
}

QHttpServerResponse gzipResponse(const QByteArray& mimeType, const QByteArray& compressed) {
    QHttpServerResponse response(mimeType, compressed);
    response.setHeader("Content-Encoding", "gzip");
    response.setHeader("Vary", "Accept-Encoding");
    return response;
}

QHttpServerResponse plainResponse(const QByteArray& mimeType, const QByteArray& body) {
    QHttpServerResponse response(mimeType, body);
    // The plain answer needs this too: without it a cache could reuse it for clients that take
    // gzip.
    response.setHeader("Vary", "Accept-Encoding");
    return response;
}

QHttpServerResponse encodedResponse(const QHttpServerRequest& request, const QByteArray& mimeType,
                                    const QByteArray& body) {
    if (acceptsGzip(request)) {
        if (QByteArray compressed = gzip(body); !compressed.isEmpty())
            return gzipResponse(mimeType, compressed);
    }
    return plainResponse(mimeType, body);
}

} // namespace tlx::monitor
