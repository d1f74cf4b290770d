#pragma once

#include <QByteArray>
#include <QHttpServerResponse>

class QHttpServerRequest;

namespace tlx::monitor {

// Whether the request's Accept-Encoding takes gzip (a q of 0 refuses it).
bool acceptsGzip(const QHttpServerRequest& request);

// The body in gzip's format, quickly compressed (libdeflate): the text the monitor serves repeats
// itself. Empty when it cannot be compressed.
QByteArray gzip(const QByteArray& body);

// A 200 answer with a body already gzip-compressed, and one sent as it is.
QHttpServerResponse gzipResponse(const QByteArray& mimeType, const QByteArray& compressed);
QHttpServerResponse plainResponse(const QByteArray& mimeType, const QByteArray& body);

// A 200 answer with the body gzip-encoded when the client takes it, as it is otherwise.
QHttpServerResponse encodedResponse(const QHttpServerRequest& request, const QByteArray& mimeType,
                                    const QByteArray& body);

} // namespace tlx::monitor
