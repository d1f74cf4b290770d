#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A test certificate authority made by Debian's openssl in a folder of its own: ca.crt, and
// NAME.crt with NAME.key for each certificate issued (a server's for 127.0.0.1 and localhost, or
// a client's).
class TestPki {
public:
    // Empty when the authority, of common name cn, is made, else why not.
    QString start(const QString& cn = QStringLiteral("Test CA")) {
        if (!dir_.isValid())
            return QStringLiteral("no temporary folder");
        return openssl(QStringList{"req", "-x509"} + keyArguments("ca") +
                       QStringList{"-out", "ca.crt", "-days", "2", "-subj", "/CN=" + cn});
    }

    // A certificate signed by the authority, common name cn, with more extensions in openssl's
    // form ("OID=ASN1:UTF8String:operator\n"); empty when made, else why not.
    QString issue(const QString& name, const QString& cn, bool server,
                  const QByteArray& extra = {}) {
        const QString extensions = path(name + ".ext");
        QFile file(extensions);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        file.write(server ? "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                            "extendedKeyUsage=serverAuth\n"
                          : "extendedKeyUsage=clientAuth\n");
        file.write(extra);
        file.close();
        if (QString why = openssl(QStringList{"req"} + keyArguments(name) +
                                  QStringList{"-out", name + ".csr", "-subj", "/CN=" + cn});
            !why.isEmpty())
            return why;
        return openssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                        "-CAcreateserial", "-out", name + ".crt", "-days", "2", "-extfile",
                        extensions});
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    static QStringList keyArguments(const QString& name) {
        return {"-newkey", "ec",      "-pkeyopt",   "ec_paramgen_curve:prime256v1",
                "-nodes",  "-keyout", name + ".key"};
    }

    QString openssl(const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.start(QStringLiteral("openssl"), arguments);
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return QStringLiteral("openssl %1: %2")
                .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
        return {};
    }

    QTemporaryDir dir_;
};
