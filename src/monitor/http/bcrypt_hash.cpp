#include "monitor/http/bcrypt_hash.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <crypt.h>

#include <memory>

namespace tlx::monitor::http {
namespace {

// crypt_r's result for password and setting; empty when the library refuses the setting.
QByteArray cryptText(const QByteArray& password, const QByteArray& setting) {
    const auto data = std::make_unique<crypt_data>(); // 32 KB: not on the stack
    const char* hashed = crypt_r(password.constData(), setting.constData(), data.get());
    if (hashed == nullptr || hashed[0] == '*')
        return {};
    return QByteArray(hashed);
}

} // namespace

bool isBcryptHash(const QByteArray& hash) {
    static const QRegularExpression form(
        QStringLiteral("^\\$2[aby]\\$(0[4-9]|[12][0-9]|3[01])\\$[./A-Za-z0-9]{53}$"));
    // The pattern checks the form only; the trial run with an empty password shows whether the
    // library takes it.
    return form.match(QString::fromLatin1(hash)).hasMatch() && !cryptText({}, hash).isEmpty();
}

bool bcryptMatches(const QByteArray& password, const QByteArray& hash) {
    const QByteArray computed = cryptText(password, hash);
    // Equal sizes keep computed[i] in range below.
    if (computed.size() != hash.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < hash.size(); ++i)
        difference |= static_cast<unsigned char>(computed[i] ^ hash[i]);
    return difference == 0;
}

QByteArray bcryptDecoy(const QByteArray& like) {
    const int cost = like.mid(4, 2).toInt();
    // The salt's 16 bytes from the system's generator: libxcrypt finds none of its own on Windows.
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost),
                         reinterpret_cast<const char*>(random), sizeof random, setting,
                         sizeof setting) == nullptr)
        return like;
    return cryptText(QByteArray::number(QRandomGenerator::system()->generate64()), setting);
}

} // namespace tlx::monitor::http
