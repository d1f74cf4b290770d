/*
 * Reads the web server's own YAML file into a WebConfig and turns what is wrong in it into errors
 * with a place in that file. readWebConfig loads the text and hands its root to readWebRoot, which
 * checks the section names and passes the sections on to their readers. These go on past a bad
 * entry where they can, so one run reports several mistakes. TLS comes first, because readTls
 * looks at the errors gathered so far before it touches the certificate files. When errors were
 * reported, the WebConfig may be half filled.
 */
#include "monitor/config_sections.h"
#include "monitor/http/bcrypt_hash.h"
#include "monitor/http/tls_files.h"

#include <QFile>
#include <QFileInfo>

namespace tlx::monitor::configfile {
namespace {

// The headers an answer may carry from the file, and the values each takes (empty: any).
struct AllowedHeader {
    // Goes into the WebConfig in this spelling, whatever case the file uses.
    const char* name;
    // Kept in lower case, since readHeaders lowers the file's value before it looks here; an entry
    // with capitals would never match.
    QStringList values;
};

// The list is a static local, so the iterators that readHeaders takes from separate calls belong
// to the same list.
const QList<AllowedHeader>& allowedHeaders() {
    static const QList<AllowedHeader> headers{
        {"Strict-Transport-Security", {}},
        {"X-Content-Type-Options", {QStringLiteral("nosniff")}},
        {"X-Frame-Options", {QStringLiteral("deny"), QStringLiteral("sameorigin")}},
        {"X-XSS-Protection", {}},
    };
    return headers;
}

// Reads the single settings first, then checks how they fit together, and opens the certificate
// files last.
void readTls(ConfigReader& reader, const YAML::Node& node, WebTlsConfig& tls) {
    const QString what = QStringLiteral("tls_server_config");
    Fields f;
    if (!reader.fields(
            node, what,
            {"cert_file", "key_file", "client_auth_type", "client_ca_file", "min_version"}, f))
        return;
    const auto path = [&reader](const Field& field, const QString& name) {
        return reader.path(field, name);
    };
    if (reader.has(f, "cert_file", node, true, what))
        reader.set(f, "cert_file", tls.certFile, path);
    if (reader.has(f, "key_file", node, true, what))
        reader.set(f, "key_file", tls.keyFile, path);
    // Whether this one is needed or unwanted depends on client_auth_type, so that is checked
    // below, once both are read.
    reader.set(f, "client_ca_file", tls.clientCaFile, path);
    reader.set(f, "client_auth_type", tls.requireClientCert,
               [&reader](const Field& field, const QString& name) -> std::optional<bool> {
                   // An empty optional equals neither word, so it falls through to nullopt without
                   // a message from here; a wrong word gets one.
                   const auto value = reader.text(field, name);
                   if (value == QLatin1String("NoClientCert"))
                       return false;
                   if (value == QLatin1String("RequireAndVerifyClientCert"))
                       return true;
                   if (value)
                       reader.fail(field.value.Mark(),
                                   QStringLiteral("client_auth_type must be NoClientCert or "
                                                  "RequireAndVerifyClientCert, not %1")
                                       .arg(quoted(field.value)));
                   return std::nullopt;
               });
    reader.set(f, "min_version", tls.tls13Only,
               [&reader](const Field& field, const QString& name) -> std::optional<bool> {
                   const auto value = reader.text(field, name);
                   if (value == QLatin1String("TLS12"))
                       return false;
                   if (value == QLatin1String("TLS13"))
                       return true;
                   if (value)
                       reader.fail(field.value.Mark(),
                                   QStringLiteral("min_version must be TLS12 or TLS13 (1.0 and "
                                                  "1.1 are not offered), not %1")
                                       .arg(quoted(field.value)));
                   return std::nullopt;
               });
    // Asks whether the key is in the file, not whether its path was accepted: a client_ca_file
    // with a bad value is then not also reported as missing.
    const bool caGiven = f.count("client_ca_file") != 0;
    if (tls.requireClientCert && !caGiven)
        reader.fail(f["client_auth_type"].value.Mark(),
                    QStringLiteral("RequireAndVerifyClientCert needs client_ca_file, the CA "
                                   "that signs the clients' certificates"));
    if (!tls.requireClientCert && caGiven)
        reader.fail(f["client_ca_file"].key.Mark(),
                    QStringLiteral("client_ca_file is given but no client certificate is asked "
                                   "for; set client_auth_type: RequireAndVerifyClientCert"));
    // The files are opened only when the error list is empty and both paths are known, so a
    // mistake in the section is not followed by a file error that merely stems from it.
    if (!reader.errors.isEmpty() || tls.certFile.isEmpty() || tls.keyFile.isEmpty())
        return;
    http::TlsFileError error;
    // error.key names the setting at fault, so the message points at its value rather than at the
    // whole section.
    if (!http::readTlsFiles(tls, &error))
        reader.fail(f[error.key].value.Mark(), error.why);
}

// A header passes four checks in turn: known name, text value, listed value, one line. The first
// that fails skips to the next header, and what passes is appended to web.headers. A headers key
// with nothing under it is refused, since a null node is no map.
void readHeaders(ConfigReader& reader, const YAML::Node& node, WebConfig& web) {
    if (!node.IsMap()) {
        reader.fail(node.Mark(), QStringLiteral("headers must be a mapping of names and values, "
                                                "not %1")
                                     .arg(quoted(node)));
        return;
    }
    for (auto it = node.begin(); it != node.end(); ++it) {
        // A key that is itself a map or a list makes this throw; readWebConfig catches that, and
        // the rest of the file goes unread.
        const QString name = QString::fromStdString(it->first.as<std::string>());
        const auto allowed = std::find_if(
            allowedHeaders().begin(), allowedHeaders().end(), [&name](const AllowedHeader& h) {
                return name.compare(QLatin1String(h.name), Qt::CaseInsensitive) == 0;
            });
        if (allowed == allowedHeaders().end()) {
            QStringList names;
            for (const AllowedHeader& h : allowedHeaders())
                names << QLatin1String(h.name);
            reader.fail(it->first.Mark(),
                        QStringLiteral("header %1 is not one the monitor sets from this file (the "
                                       "page sets its own Content-Security-Policy); known: %2")
                            .arg(name, names.join(QStringLiteral(", "))));
            continue;
        }
        const auto value = reader.text(Field{it->first, it->second}, name);
        if (!value)
            continue;
        // Compared in lower case but stored as written: DENY for X-Frame-Options matches deny and
        // is kept as DENY.
        if (!allowed->values.isEmpty() && !allowed->values.contains(value->toLower())) {
            reader.fail(
                it->second.Mark(),
                QStringLiteral("%1 must be %2, not %3")
                    .arg(name, allowed->values.join(QStringLiteral(" or ")), quoted(it->second)));
            continue;
        }
        // A line break in a value would end the header and begin another one in the answer, and
        // quoted YAML text can hold one. Headers with listed values have passed an exact match by
        // now, so this matters for the free ones.
        if (value->contains(u'\r') || value->contains(u'\n') || value->isEmpty()) {
            reader.fail(it->second.Mark(), QStringLiteral("%1 must be one line of text").arg(name));
            continue;
        }
        web.headers.append({QByteArray(allowed->name), value->toUtf8()});
    }
}

void readServer(ConfigReader& reader, const YAML::Node& node, WebConfig& web) {
    Fields f;
    if (!reader.fields(node, QStringLiteral("http_server_config"), {"headers", "http2"}, f))
        return;
    if (f.count("headers") != 0)
        readHeaders(reader, f["headers"].value, web);
    // Nothing is stored: http2 may be left out or false, and true is refused.
    if (f.count("http2") != 0) {
        const auto http2 = reader.flag(f["http2"], QStringLiteral("http2"));
        if (http2 && *http2)
            reader.fail(f["http2"].value.Mark(),
                        QStringLiteral("http2 must be false: the monitor speaks HTTP/1.1"));
    }
}

// A null node is no error here, unlike in readHeaders: it means no users. The others are appended
// in file order, and a bad one is reported and skipped.
void readUsers(ConfigReader& reader, const YAML::Node& node, WebConfig& web) {
    if (node.IsNull())
        return;
    if (!node.IsMap()) {
        reader.fail(node.Mark(), QStringLiteral("basic_auth_users must be a mapping of users and "
                                                "bcrypt hashes, not %1")
                                     .arg(quoted(node)));
        return;
    }
    for (auto it = node.begin(); it != node.end(); ++it) {
        const QString user = QString::fromStdString(it->first.as<std::string>());
        // Basic authentication joins user and password with a colon and splits them at the first
        // one, so a user named a:b could never be matched.
        if (user.isEmpty() || user.contains(u':')) {
            reader.fail(it->first.Mark(),
                        QStringLiteral("user %1 must not be empty nor hold a colon")
                            .arg(quoted(it->first)));
            continue;
        }
        const auto hash = reader.text(Field{it->first, it->second}, user);
        if (!hash)
            continue;
        // The message names the user but not the value, so a password typed here in clear is not
        // repeated in it.
        if (!http::isBcryptHash(hash->toLatin1())) {
            reader.fail(it->second.Mark(),
                        QStringLiteral("the password of %1 must be a bcrypt hash ($2a$, $2b$ or "
                                       "$2y$, as mkpasswd -m bcrypt makes), not a password or "
                                       "another hash")
                            .arg(user));
            continue;
        }
        web.users.append({user, hash->toLatin1()});
    }
}

void readRateLimit(ConfigReader& reader, const YAML::Node& node, WebConfig& web) {
    const QString what = QStringLiteral("rate_limit");
    Fields f;
    if (!reader.fields(node, what, {"interval", "burst"}, f))
        return;
    if (reader.has(f, "interval", node, true, what))
        reader.set(f, "interval", web.rateInterval,
                   [&reader](const Field& field, const QString& name) {
                       return reader.duration(field, name, std::chrono::milliseconds(1),
                                              std::chrono::hours(1));
                   });
    if (reader.has(f, "burst", node, true, what))
        reader.set(f, "burst", web.rateBurst, [&reader](const Field& field, const QString& name) {
            return reader.whole(field, name, 1, 1000000);
        });
}

void readWebRoot(ConfigReader& reader, const YAML::Node& root, WebConfig& web) {
    if (root.IsNull())
        return; // an empty file: plain HTTP, no login, as Prometheus takes it
    Fields f;
    if (!reader.fields(
            root, QStringLiteral("the web configuration"),
            {"tls_server_config", "http_server_config", "basic_auth_users", "rate_limit"}, f))
        return;
    // web.tls is assigned even when readTls gave up early, so its content counts only if no error
    // was reported.
    if (f.count("tls_server_config") != 0) {
        WebTlsConfig tls;
        readTls(reader, f["tls_server_config"].value, tls);
        web.tls = tls;
    }
    // Moving these sections above TLS would let a mistake in a header or a user keep the
    // certificate files from being checked.
    if (f.count("http_server_config") != 0)
        readServer(reader, f["http_server_config"].value, web);
    if (f.count("basic_auth_users") != 0)
        readUsers(reader, f["basic_auth_users"].value, web);
    if (f.count("rate_limit") != 0)
        readRateLimit(reader, f["rate_limit"].value, web);
}

} // namespace

// Works with a reader of its own, made with the web file's folder, because the errors must be
// given this path before they join those of the caller.
void readWebConfig(ConfigReader& reader, const QString& path, WebConfig& web) {
    ConfigReader own(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // There is no node to take a place from, hence the zeros.
        own.errors.append({0, 0, QStringLiteral("cannot read it: %1").arg(file.errorString()), {}});
    } else {
        try {
            // An empty file loads as a null node, which readWebRoot accepts. Broken YAML throws
            // before any section is read; a key that is no scalar throws midway, and what was read
            // before it stays in web.
            readWebRoot(own, YAML::Load(file.readAll().toStdString()), web);
        } catch (const YAML::Exception& e) {
            own.fail(e.mark, QString::fromStdString(e.msg));
        }
    }
    for (ConfigError error : own.errors) {
        error.file = path;
        reader.errors.append(error);
    }
    for (ConfigError warning : own.warnings) {
        warning.file = path;
        reader.warnings.append(warning);
    }
}

} // namespace tlx::monitor::configfile
