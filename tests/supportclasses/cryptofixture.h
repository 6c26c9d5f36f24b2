#pragma once
// Shared set-up for the cryptography tests: key containers in a temporary folder, recording UI
// services for the key-generation message box, and small helpers (files, a reference RC4).
#include "platform/cryptoservice.h"
#include "support/clscryptoapiandcompression.h"
#include "support/recordingui.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orvi::test {

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray randomBytes(qsizetype n, quint32 seed) {
    QRandomGenerator gen(seed);
    QByteArray out(n, '\0');
    for (auto& c : out)
        c = char(gen.generate() & 0xFF);
    return out;
}

// An independent RC4, to check the service's key stream against.
inline QByteArray referenceRc4(const QByteArray& key, const QByteArray& data) {
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + quint8(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data);
    for (qsizetype n = 0, i = 0, j = 0; n < out.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = char(quint8(out[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

inline QByteArray passwordKey(const QByteArray& password) {
    return QCryptographicHash::hash(password, QCryptographicHash::Sha1).left(16);
}

class CryptoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setKeyContainerFolder(dir.filePath(QStringLiteral("containers")));
    }
    void TearDown() override { setKeyContainerFolder(QString()); }

    [[nodiscard]] QString file(const QString& name) const { return dir.filePath(name); }

    // A started session with a key pair of the given kind and length.
    void startWithKeyPair(clsCryptoAPIandCompression& c, bool exchange, int bits = 1024) {
        ASSERT_TRUE(c.SessionStart()) << c.lastError().description.toStdString();
        c.KeyLength(bits);
        ASSERT_TRUE(c.Generate_KeyPair(exchange)) << c.lastError().description.toStdString();
    }

    QTemporaryDir dir;
    RecordingUi ui;
};

} // namespace orvi::test
