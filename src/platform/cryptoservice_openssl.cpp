// The cryptographic service on OpenSSL's libcrypto (3.0). Each session has a library context of
// its own with the "default" provider (SHA-1, RSA, random numbers) and the "legacy" provider (RC4),
// so nothing depends on the system's OpenSSL configuration file and the rest of the process keeps
// its own view of the library.
#include "platform/cryptoservice.h"

#include "platform/keycontainer.h"
#include "platform/msblob.h"

#include <QMutex>
#include <QStandardPaths>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <array>
#include <climits>

namespace orvi {

namespace {

// Adapts an OpenSSL free function to unique_ptr, so each Owned handle releases its object on every
// return path, early ones included. BN_clear_free also overwrites the number before freeing it.
template <typename T, void (*F)(T*)> struct Deleter {
    void operator()(T* p) const { F(p); }
};
template <typename T, void (*F)(T*)> using Owned = std::unique_ptr<T, Deleter<T, F>>;
using PKey = Owned<EVP_PKEY, EVP_PKEY_free>;
using PKeyCtx = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using MdCtx = Owned<EVP_MD_CTX, EVP_MD_CTX_free>;
using CipherCtx = Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using Bn = Owned<BIGNUM, BN_clear_free>;
using BnCtx = Owned<BN_CTX, BN_CTX_free>;
using ParamBld = Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using Params = Owned<OSSL_PARAM, OSSL_PARAM_free>;

// A status for a failure inside OpenSSL; its error queue is emptied so it cannot leak into the
// next call.
quint32 failed(quint32 status = CryptStatus::Fail) {
    // Defaults to Fail; callers pass a more specific status, such as BadKey, BadData or
    // BadSignature, when the fault lies in the input.
    ERR_clear_error();
    return status;
}

// The non-const overload calls data(), which detaches a shared QByteArray, so writes through it
// never reach other copies.
const unsigned char* ubytes(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
unsigned char* ubytes(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

// The library context of one session, shared by the keys and hashes it makes so they can never
// outlive it.
struct Library {
    // Each handle stays null when its step fails, and every field is null-checked or freed in a
    // way that tolerates null.
    OSSL_LIB_CTX* ctx = nullptr;
    OSSL_PROVIDER* defaultProvider = nullptr;
    OSSL_PROVIDER* legacyProvider = nullptr;
    EVP_MD* sha1 = nullptr;
    EVP_CIPHER* rc4 = nullptr; // null when the legacy provider is not installed

    // Releases in the reverse of load order: fetched algorithms first, then the providers, then
    // the context they were loaded into. Each free call accepts null, so a half-loaded Library is
    // torn down without harm.
    ~Library() {
        EVP_CIPHER_free(rc4);
        EVP_MD_free(sha1);
        if (legacyProvider)
            OSSL_PROVIDER_unload(legacyProvider);
        if (defaultProvider)
            OSSL_PROVIDER_unload(defaultProvider);
        OSSL_LIB_CTX_free(ctx);
    }

    // Fails only when the context cannot be created or SHA-1 cannot be fetched. A missing legacy
    // provider is tolerated and leaves rc4 null, so every RC4 request reports BadAlgId instead.
    static std::shared_ptr<Library> load() {
        auto lib = std::make_shared<Library>();
        lib->ctx = OSSL_LIB_CTX_new();
        if (!lib->ctx)
            return nullptr;
        lib->defaultProvider = OSSL_PROVIDER_load(lib->ctx, "default");
        lib->legacyProvider = OSSL_PROVIDER_load(lib->ctx, "legacy");
        lib->sha1 = lib->defaultProvider ? EVP_MD_fetch(lib->ctx, "SHA1", nullptr) : nullptr;
        lib->rc4 = lib->legacyProvider ? EVP_CIPHER_fetch(lib->ctx, "RC4", nullptr) : nullptr;
        // Failed provider loads and fetches leave entries on the error queue; clearing them here
        // keeps the next call's error check accurate.
        ERR_clear_error();
        if (!lib->sha1)
            return nullptr;
        return lib;
    }
};

class OpenSslHash final : public HashObject {
public:
    // ok() is false when the context cannot be allocated or initialised; createHash checks it
    // before handing the object out.
    explicit OpenSslHash(std::shared_ptr<Library> lib) : m_lib(std::move(lib)), m_ctx(EVP_MD_CTX_new()) {
        m_ok = m_ctx && EVP_DigestInit_ex2(m_ctx.get(), m_lib->sha1, nullptr) == 1;
    }
    [[nodiscard]] bool ok() const { return m_ok; }

    // Once hashValue has been called, more data would change a value already given out, so it is
    // refused.
    quint32 hashData(const QByteArray& data) override {
        if (m_finished)
            return CryptStatus::BadHash;
        if (EVP_DigestUpdate(m_ctx.get(), data.constData(), size_t(data.size())) != 1)
            return failed();
        return CryptStatus::Ok;
    }
    // The first call finishes the digest and caches it, and later calls return the same 20 bytes.
    // This lets deriveKey or signHash read a hash the caller has already read.
    quint32 hashValue(QByteArray& value) override {
        if (!m_finished) {
            unsigned char md[EVP_MAX_MD_SIZE];
            unsigned int len = 0;
            if (EVP_DigestFinal_ex(m_ctx.get(), md, &len) != 1)
                return failed();
            m_value = QByteArray(reinterpret_cast<const char*>(md), int(len));
            // Clears the stack copy of the digest; only m_value keeps it.
            OPENSSL_cleanse(md, sizeof md);
            m_finished = true;
        }
        value = m_value;
        return CryptStatus::Ok;
    }
    ~OpenSslHash() override { wipeBytes(m_value); }

private:
    // Holding the Library keeps the context, and the fetched SHA-1 the digest context uses, alive
    // as long as this object.
    std::shared_ptr<Library> m_lib;
    MdCtx m_ctx;
    bool m_ok = false;
    bool m_finished = false;
    QByteArray m_value;
};

class Rc4Key final : public SessionKey {
public:
    static constexpr int kKeyBytes = 16;
    static constexpr int kSaltBytes = 11;

    // key must point to at least 16 readable bytes; the caller remains responsible for wiping its
    // own copy.
    Rc4Key(std::shared_ptr<Library> lib, const unsigned char* key) : m_lib(std::move(lib)) {
        std::copy(key, key + kKeyBytes, m_key.begin());
    }
    ~Rc4Key() override {
        OPENSSL_cleanse(m_key.data(), m_key.size());
        wipeBytes(m_salt);
    }
    [[nodiscard]] QByteArray keyBytes() const {
        return QByteArray(reinterpret_cast<const char*>(m_key.data()), kKeyBytes);
    }

    int saltLength() const override { return kSaltBytes; }
    // Example: "abc\0" (4 bytes) sets the salt "abc", and a 12-byte string without a final zero is
    // refused with BadData. On any refusal the previous salt stays in place.
    quint32 setSalt(const QByteArray& saltString) override {
        if (saltString.isEmpty())
            return CryptStatus::InvalidParameter;
        QByteArray salt = saltString.endsWith('\0') ? saltString.chopped(1) : saltString;
        if (salt.size() > kSaltBytes) {
            wipeBytes(salt);
            return CryptStatus::BadData;
        }
        wipeBytes(m_salt);
        m_salt = salt;
        return CryptStatus::Ok;
    }
    // Encrypt and decrypt are the same operation, so both simply call crypt.
    quint32 encrypt(QByteArray& data) override { return crypt(data); }
    quint32 decrypt(QByteArray& data) override { return crypt(data); }

private:
    // RC4 is its own inverse; every call starts a fresh key stream with key || salt.
    quint32 crypt(QByteArray& data) {
        if (!m_lib->rc4)
            return CryptStatus::BadAlgId;
        // Holds 27 bytes, the key followed by the salt; only the first keyLen bytes are used. For
        // example, a 5-byte salt gives keyLen 21 and no salt gives 16.
        std::array<unsigned char, kKeyBytes + kSaltBytes> full{};
        std::copy(m_key.begin(), m_key.end(), full.begin());
        std::copy(m_salt.begin(), m_salt.end(), full.begin() + kKeyBytes);
        const int keyLen = kKeyBytes + int(m_salt.size());
        CipherCtx ctx(EVP_CIPHER_CTX_new());
        // RC4 takes a variable key length, so the cipher is set up without a key, the length is
        // set, and only then is the key supplied; a key given before the length would be read at
        // the default length.
        bool ok = ctx && EVP_CipherInit_ex2(ctx.get(), m_lib->rc4, nullptr, nullptr, 1, nullptr) == 1 &&
                  EVP_CIPHER_CTX_set_key_length(ctx.get(), keyLen) == 1 &&
                  EVP_CipherInit_ex2(ctx.get(), nullptr, full.data(), nullptr, 1, nullptr) == 1;
        // The combined key is cleared as soon as the cipher has copied it, before any return that
        // could leave it on the stack.
        OPENSSL_cleanse(full.data(), full.size());
        if (!ok)
            return failed();
        // Output goes to a separate buffer, so on failure the caller's data is left unchanged.
        QByteArray out(data.size(), Qt::Uninitialized);
        qsizetype done = 0;
        while (ok && done < data.size()) {
            // EVP_CipherUpdate takes an int length while a QByteArray can be longer, so large
            // inputs are fed in chunks of at most INT_MAX/2. A stream cipher must return exactly
            // as many bytes as it was given.
            const int chunk = int(std::min<qsizetype>(data.size() - done, INT_MAX / 2));
            int outLen = 0;
            ok = EVP_CipherUpdate(ctx.get(), ubytes(out) + done, &outLen, ubytes(data) + done, chunk) == 1 &&
                 outLen == chunk;
            done += chunk;
        }
        if (!ok) {
            wipeBytes(out);
            return failed();
        }
        // The plaintext or ciphertext input is wiped before the result replaces it, and only on
        // success.
        wipeBytes(data);
        data = out;
        return CryptStatus::Ok;
    }

    std::shared_ptr<Library> m_lib;
    std::array<unsigned char, kKeyBytes> m_key{};
    QByteArray m_salt;
};

class OpenSslKeyPair final : public KeyPair {
public:
    // The private-key flag and the bit count are taken as given: from the generator's request, or
    // from the blob's declared bit length.
    OpenSslKeyPair(std::shared_ptr<Library> lib, PKey key, KeySpec spec, bool priv, int bits)
        : m_lib(std::move(lib)), m_key(std::move(key)), m_spec(spec), m_private(priv), m_bits(bits) {}
    KeySpec spec() const override { return m_spec; }
    bool hasPrivateKey() const override { return m_private; }
    int bits() const override { return m_bits; }
    [[nodiscard]] EVP_PKEY* pkey() const { return m_key.get(); }
    // Derived from the pair's kind, so a pair reports the RSA algorithm id that matches its spec.
    [[nodiscard]] quint32 algId() const { return m_spec == KeySpec::Exchange ? kAlgRsaKeyExchange : kAlgRsaSign; }

private:
    std::shared_ptr<Library> m_lib; // declared first: the key is freed before the context
    PKey m_key;
    KeySpec m_spec;
    bool m_private;
    int m_bits;
};

// Big-endian with no leading zero bytes, so the length is the number's own byte count, not the key
// size.
QByteArray bnToBytes(const BIGNUM* bn) {
    QByteArray out(BN_num_bytes(bn), Qt::Uninitialized);
    BN_bn2bin(bn, ubytes(out));
    return out;
}

Bn bytesToBn(const QByteArray& bigEndian) {
    return Bn(BN_bin2bn(ubytes(bigEndian), int(bigEndian.size()), nullptr));
}

// With bn starting as null, OpenSSL allocates a new number; it is cleared and freed here once
// copied out.
bool getNumber(EVP_PKEY* key, const char* name, QByteArray& out) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        return false;
    out = bnToBytes(bn);
    BN_clear_free(bn);
    return true;
}

// Fills m with big-endian numbers. The public exponent is folded into 32 bits: the bytes 01 00 01
// become 0x010001, or 65537. An exponent longer than 4 bytes, or any private number that cannot be
// read when withPrivate is set, gives BadKey.
quint32 materialFromKey(EVP_PKEY* key, bool withPrivate, msblob::RsaKeyMaterial& m) {
    QByteArray e;
    if (!getNumber(key, OSSL_PKEY_PARAM_RSA_N, m.modulus) || !getNumber(key, OSSL_PKEY_PARAM_RSA_E, e))
        return failed();
    if (e.size() > 4) // the blobs hold a 32-bit public exponent
        return failed(CryptStatus::BadKey);
    m.publicExponent = 0;
    for (char c : e)
        m.publicExponent = (m.publicExponent << 8) | quint8(c);
    wipeBytes(e);
    m.bitLength = quint32(EVP_PKEY_get_bits(key));
    if (withPrivate &&
        (!getNumber(key, OSSL_PKEY_PARAM_RSA_D, m.privateExponent) ||
         !getNumber(key, OSSL_PKEY_PARAM_RSA_FACTOR1, m.prime1) ||
         !getNumber(key, OSSL_PKEY_PARAM_RSA_FACTOR2, m.prime2) ||
         !getNumber(key, OSSL_PKEY_PARAM_RSA_EXPONENT1, m.exponent1) ||
         !getNumber(key, OSSL_PKEY_PARAM_RSA_EXPONENT2, m.exponent2) ||
         !getNumber(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, m.coefficient)))
        return failed(CryptStatus::BadKey);
    return CryptStatus::Ok;
}

// Checks that the numbers of a private key belong together, so a damaged or forged blob is
// refused at import rather than producing wrong results later: n = p q, the CRT exponents and
// coefficient match, and d undoes e.
bool consistentPrivateKey(const msblob::RsaKeyMaterial& m) {
    // Toy numbers to trace through: p=3, q=11, n=33, e=3, d=7, dp=1, dq=7 and qi=2 pass every test
    // below, because 3·11=33, 7 mod 2=1, 7 mod 10=7, 2·11 mod 3=1, and 8^7 mod 33=2. Any
    // allocation failure counts as inconsistent.
    BnCtx ctx(BN_CTX_new());
    Bn n = bytesToBn(m.modulus), p = bytesToBn(m.prime1), q = bytesToBn(m.prime2);
    Bn dp = bytesToBn(m.exponent1), dq = bytesToBn(m.exponent2), qi = bytesToBn(m.coefficient);
    Bn d = bytesToBn(m.privateExponent), e(BN_new()), t(BN_new()), u(BN_new()), one(BN_new());
    if (!ctx || !n || !p || !q || !dp || !dq || !qi || !d || !e || !t || !u || !one)
        return false;
    BN_set_word(e.get(), m.publicExponent);
    BN_one(one.get());
    // The product of the two factors must equal the modulus exactly.
    if (!BN_mul(t.get(), p.get(), q.get(), ctx.get()) || BN_cmp(t.get(), n.get()) != 0)
        return false;
    // The blob's declared bit length must cover the modulus's real bits, and both factors must
    // exceed 1; for a 1024-bit modulus, a declared length of 512 fails.
    if (BN_num_bits(n.get()) > int(m.bitLength) || BN_cmp(p.get(), one.get()) <= 0 ||
        BN_cmp(q.get(), one.get()) <= 0)
        return false;
    // dp = d mod (p-1), dq = d mod (q-1), qi q = 1 mod p
    if (!BN_sub(u.get(), p.get(), one.get()) || !BN_mod(t.get(), d.get(), u.get(), ctx.get()) ||
        BN_cmp(t.get(), dp.get()) != 0)
        return false;
    // Same test for the second factor: dq must equal d mod (q-1).
    if (!BN_sub(u.get(), q.get(), one.get()) || !BN_mod(t.get(), d.get(), u.get(), ctx.get()) ||
        BN_cmp(t.get(), dq.get()) != 0)
        return false;
    // The coefficient must be the inverse of q modulo p.
    if (!BN_mod_mul(t.get(), qi.get(), q.get(), p.get(), ctx.get()) || !BN_is_one(t.get()))
        return false;
    // (2^e)^d = 2 mod n
    Bn two(BN_new());
    // Raising 2 to e and then to d must give 2 again; this catches a d that does not undo e even
    // when the CRT values agree with it.
    if (!two || !BN_set_word(two.get(), 2) || !BN_mod_exp(t.get(), two.get(), e.get(), n.get(), ctx.get()) ||
        !BN_mod_exp(u.get(), t.get(), d.get(), n.get(), ctx.get()) || BN_cmp(u.get(), two.get()) != 0)
        return false;
    return true;
}

// The parameter array holds copies of the private numbers; they are overwritten before it is freed.
void clearParams(OSSL_PARAM* params) {
    // Walks up to the terminating entry, whose key is null, and accepts a null array.
    for (OSSL_PARAM* p = params; p && p->key; ++p)
        if (p->data)
            OPENSSL_cleanse(p->data, p->data_size);
}

// Builds an RSA key from the numbers in m. It asks for a full key pair only when m holds private
// numbers, and otherwise a public key. OpenSSL's refusal of the numbers is reported as BadData.
quint32 keyFromMaterial(Library& lib, const msblob::RsaKeyMaterial& m, PKey& out) {
    ParamBld bld(OSSL_PARAM_BLD_new());
    Bn n = bytesToBn(m.modulus), e(BN_new());
    if (!bld || !n || !e || !BN_set_word(e.get(), m.publicExponent))
        return failed();
    // Declared outside the if because the builder keeps pointers to these numbers until
    // OSSL_PARAM_BLD_to_param copies them.
    Bn d, p, q, dp, dq, qi;
    bool ok = OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) == 1 &&
              OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) == 1;
    if (ok && m.hasPrivate()) {
        d = bytesToBn(m.privateExponent);
        p = bytesToBn(m.prime1);
        q = bytesToBn(m.prime2);
        dp = bytesToBn(m.exponent1);
        dq = bytesToBn(m.exponent2);
        qi = bytesToBn(m.coefficient);
        ok = d && p && q && dp && dq && qi &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, d.get()) == 1 &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()) == 1 &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q.get()) == 1 &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()) == 1 &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()) == 1 &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qi.get()) == 1;
    }
    if (!ok)
        return failed();
    Params params(OSSL_PARAM_BLD_to_param(bld.get()));
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(lib.ctx, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, m.hasPrivate() ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params.get()) != 1) {
        // The parameters are cleared on both paths before Params frees them.
        clearParams(params.get());
        return failed(CryptStatus::BadData);
    }
    clearParams(params.get());
    out.reset(key);
    return CryptStatus::Ok;
}

// Only kAlgRsaSign maps to Signature; every other id, kAlgRsaKeyExchange included, maps to
// Exchange.
KeySpec specOfAlg(quint32 alg) { return alg == kAlgRsaSign ? KeySpec::Signature : KeySpec::Exchange; }

// Function-local statics are created on first use, and that creation is thread-safe; the mutex
// guards reads and writes of the override string.
QMutex& folderMutex() {
    static QMutex m;
    return m;
}
QString& folderOverride() {
    static QString f;
    return f;
}

// The DER prefix of a SHA-1 DigestInfo; a PKCS #1 signature block carries it before the hash.
const QByteArray kSha1DigestInfo = QByteArray::fromHex("3021300906052b0e03021a05000414");

class OpenSslSession final : public CryptoSession {
public:
    // The container starts unopened; acquireCryptoSession creates or opens it before handing the
    // session to a caller.
    OpenSslSession(std::shared_ptr<Library> lib, QString name) : m_lib(std::move(lib)), m_name(std::move(name)) {}

    KeyContainerFile& container() { return m_container; }

    // Reports the linked libcrypto's version text.
    QString providerName() const override { return QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION)); }
    QString containerName() const override { return m_name; }

    // SHA-1 is the only hash offered; any other id gives BadAlgId.
    quint32 createHash(quint32 algId, std::unique_ptr<HashObject>& hash) override {
        if (algId != kAlgSha1)
            return CryptStatus::BadAlgId;
        auto h = std::make_unique<OpenSslHash>(m_lib);
        if (!h->ok())
            return failed();
        hash = std::move(h);
        return CryptStatus::Ok;
    }

    // A length of 0 returns an empty array without calling the generator; a negative length gives
    // InvalidParameter.
    quint32 genRandom(int length, QByteArray& bytes) override {
        if (length < 0)
            return CryptStatus::InvalidParameter;
        QByteArray out(length, '\0');
        if (length > 0 && RAND_bytes_ex(m_lib->ctx, ubytes(out), size_t(length), 0) != 1)
            return failed();
        bytes = out;
        return CryptStatus::Ok;
    }

    // Finishes the hash if the caller has not done so, and keys RC4 with the first 16 of SHA-1's
    // 20 bytes.
    quint32 deriveKey(quint32 algId, HashObject& hash, std::unique_ptr<SessionKey>& key) override {
        if (algId != kAlgRc4 || !m_lib->rc4)
            return CryptStatus::BadAlgId;
        QByteArray value;
        if (const quint32 st = hash.hashValue(value))
            return st;
        if (value.size() < Rc4Key::kKeyBytes)
            return CryptStatus::BadHash;
        key = std::make_unique<Rc4Key>(m_lib, ubytes(value));
        wipeBytes(value);
        return CryptStatus::Ok;
    }

    quint32 generateSessionKey(quint32 algId, std::unique_ptr<SessionKey>& key) override {
        if (algId != kAlgRc4 || !m_lib->rc4)
            return CryptStatus::BadAlgId;
        std::array<unsigned char, Rc4Key::kKeyBytes> raw{};
        // Uses the private random generator, which OpenSSL keeps apart from the public one for
        // secret values.
        if (RAND_priv_bytes_ex(m_lib->ctx, raw.data(), raw.size(), 0) != 1)
            return failed();
        key = std::make_unique<Rc4Key>(m_lib, raw.data());
        OPENSSL_cleanse(raw.data(), raw.size());
        return CryptStatus::Ok;
    }

    // The bit count sits in the upper 16 bits: flags 0x04000001 gives 1024 bits, exportable, and
    // flags 0 gives kDefaultRsaBits. Lengths outside 384..16384 or not divisible by 8, such as
    // 1025, give BadFlags.
    quint32 generateKeyPair(KeySpec spec, quint32 flags, std::unique_ptr<KeyPair>& pair) override {
        int bits = int(flags >> 16);
        if (bits == 0)
            bits = kDefaultRsaBits;
        if (bits < kMinRsaBits || bits > kMaxRsaBits || bits % 8 != 0)
            return CryptStatus::BadFlags;
        PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(m_lib->ctx, "RSA", nullptr));
        EVP_PKEY* raw = nullptr;
        if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1 || EVP_PKEY_generate(ctx.get(), &raw) != 1)
            return failed(CryptStatus::BadFlags);
        PKey key(raw);
        auto result = std::make_unique<OpenSslKeyPair>(m_lib, std::move(key), spec, true, bits);
        QByteArray blob;
        // The new pair is stored in the container under its spec, replacing any earlier pair of
        // that kind. If storing fails, no pair is returned.
        if (const quint32 st = exportPrivateKeyBlob(*result, nullptr, blob))
            return st;
        const quint32 st = m_container.store(quint32(spec), blob);
        wipeBytes(blob);
        if (st)
            return st;
        pair = std::move(result);
        return CryptStatus::Ok;
    }

    // Reads the pair back from the container and checks it on every call. A stored blob that fails
    // to decode or check is reported as KeysetEntryBad, whatever the inner status was.
    quint32 userKey(KeySpec spec, std::unique_ptr<KeyPair>& pair) override {
        if (!m_container.has(quint32(spec)))
            return CryptStatus::NoKey;
        QByteArray blob = m_container.key(quint32(spec));
        std::unique_ptr<KeyPair> p;
        const quint32 st = keyPairFromBlob(blob, p);
        wipeBytes(blob);
        if (st)
            return CryptStatus::KeysetEntryBad;
        pair = std::move(p);
        return CryptStatus::Ok;
    }

    // The pair must be an OpenSslKeyPair; every pair this session returns is one.
    quint32 exportPublicKeyBlob(const KeyPair& pair, QByteArray& blob) override {
        const auto& kp = static_cast<const OpenSslKeyPair&>(pair);
        msblob::RsaKeyMaterial m;
        if (const quint32 st = materialFromKey(kp.pkey(), false, m))
            return st;
        m.algId = kp.algId();
        QByteArray out = msblob::encodePublicKeyBlob(m);
        if (out.isEmpty())
            return CryptStatus::BadKey;
        blob = out;
        return CryptStatus::Ok;
    }

    // Refuses a public-only pair with BadKey. When wrapKey is given, only the bytes after the
    // header are encrypted, so the blob type and algorithm stay readable.
    quint32 exportPrivateKeyBlob(const KeyPair& pair, SessionKey* wrapKey, QByteArray& blob) override {
        const auto& kp = static_cast<const OpenSslKeyPair&>(pair);
        if (!kp.hasPrivateKey())
            return CryptStatus::BadKey;
        msblob::RsaKeyMaterial m;
        if (const quint32 st = materialFromKey(kp.pkey(), true, m))
            return st;
        m.algId = kp.algId();
        QByteArray out = msblob::encodePrivateKeyBlob(m);
        if (out.isEmpty())
            return CryptStatus::BadKey;
        if (wrapKey) {
            // The header stays readable; everything after it is encrypted.
            QByteArray body = out.mid(msblob::kHeaderSize);
            const quint32 st = wrapKey->encrypt(body);
            if (st) {
                wipeBytes(body);
                wipeBytes(out);
                return st;
            }
            QByteArray wrapped = out.left(msblob::kHeaderSize) + body;
            wipeBytes(body);
            wipeBytes(out);
            out = wrapped;
        }
        // Any earlier contents of the output are wiped before they are replaced.
        wipeBytes(blob);
        blob = out;
        return CryptStatus::Ok;
    }

    // A blob is decrypted only when a wrap key is given, the blob is longer than the header, and
    // its first byte marks a private-key blob; a public blob is read as it is. RC4 with the same
    // key and salt undoes exportPrivateKeyBlob's wrapping.
    quint32 importKeyBlob(const QByteArray& blob, SessionKey* wrapKey, std::unique_ptr<KeyPair>& pair) override {
        QByteArray plain = blob;
        if (wrapKey && plain.size() > msblob::kHeaderSize && quint8(plain[0]) == msblob::kPrivateKeyBlob) {
            QByteArray body = plain.mid(msblob::kHeaderSize);
            if (const quint32 st = wrapKey->decrypt(body))
                return st;
            plain = plain.left(msblob::kHeaderSize) + body;
            wipeBytes(body);
        }
        std::unique_ptr<KeyPair> p;
        quint32 st = keyPairFromBlob(plain, p);
        // Public-only imports leave the container untouched. A private import returns a pair only
        // if storing it succeeded.
        if (st == CryptStatus::Ok && p->hasPrivateKey()) {
            // Keep the private key in the container as the user's pair of its kind, re-encoded
            // from the numbers so trailing bytes of the blob are not carried along.
            QByteArray clean;
            st = exportPrivateKeyBlob(*p, nullptr, clean);
            if (st == CryptStatus::Ok)
                st = m_container.store(quint32(p->spec()), clean);
            wipeBytes(clean);
        }
        wipeBytes(plain);
        if (st)
            return st;
        pair = std::move(p);
        return CryptStatus::Ok;
    }

    // Encrypts the 16 raw key bytes under the pair's public key with PKCS #1 v1.5 padding: the
    // first call asks for the size, the second encrypts. A 1024-bit key gives 128 bytes.
    quint32 exportSimpleBlob(const SessionKey& key, const KeyPair& pair, QByteArray& blob) override {
        const auto& kp = static_cast<const OpenSslKeyPair&>(pair);
        QByteArray raw = static_cast<const Rc4Key&>(key).keyBytes();
        PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(m_lib->ctx, kp.pkey(), nullptr));
        size_t len = 0;
        bool ok = ctx && EVP_PKEY_encrypt_init(ctx.get()) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
                  EVP_PKEY_encrypt(ctx.get(), nullptr, &len, ubytes(raw), size_t(raw.size())) == 1;
        QByteArray enc(ok ? qsizetype(len) : 0, '\0');
        ok = ok && EVP_PKEY_encrypt(ctx.get(), ubytes(enc), &len, ubytes(raw), size_t(raw.size())) == 1;
        wipeBytes(raw);
        if (!ok)
            return failed(CryptStatus::BadKey);
        enc.resize(qsizetype(len));
        blob = msblob::encodeSimpleBlob(kAlgRc4, kp.algId(), enc);
        return CryptStatus::Ok;
    }

    // Needs the private half. The encrypted part must be exactly msblob::modulusBytes of the
    // pair's bits long, and the decrypted key exactly 16 bytes; anything else gives BadData.
    quint32 importSimpleBlob(const QByteArray& blob, const KeyPair& pair, std::unique_ptr<SessionKey>& key) override {
        const auto& kp = static_cast<const OpenSslKeyPair&>(pair);
        quint32 sessionAlg = 0, wrapAlg = 0;
        QByteArray enc;
        if (const quint32 st = msblob::decodeSimpleBlob(blob, sessionAlg, wrapAlg, enc))
            return st;
        if (sessionAlg != kAlgRc4 || (wrapAlg != kAlgRsaKeyExchange && wrapAlg != kAlgRsaSign))
            return CryptStatus::BadAlgId;
        if (!m_lib->rc4)
            return CryptStatus::BadAlgId;
        if (!kp.hasPrivateKey())
            return CryptStatus::BadKey;
        if (enc.size() != msblob::modulusBytes(quint32(kp.bits())))
            return CryptStatus::BadData;
        PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(m_lib->ctx, kp.pkey(), nullptr));
        QByteArray raw(enc.size(), '\0');
        size_t len = size_t(raw.size());
        const bool ok = ctx && EVP_PKEY_decrypt_init(ctx.get()) == 1 &&
                        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
                        EVP_PKEY_decrypt(ctx.get(), ubytes(raw), &len, ubytes(enc), size_t(enc.size())) == 1;
        // Bad padding and a wrong key length return the same status, so a caller cannot tell the
        // two apart.
        if (!ok || len != size_t(Rc4Key::kKeyBytes)) {
            wipeBytes(raw);
            return failed(CryptStatus::BadData);
        }
        key = std::make_unique<Rc4Key>(m_lib, ubytes(raw));
        wipeBytes(raw);
        return CryptStatus::Ok;
    }

    // Always signs with the container's stored pair of that spec, read afresh on each call, and
    // finishes the hash. Because the signature hash is set to SHA-1, OpenSSL prefixes the digest
    // with its DigestInfo before padding. The result is reversed into little-endian order.
    quint32 signHash(HashObject& hash, KeySpec spec, QByteArray& signature) override {
        std::unique_ptr<KeyPair> pair;
        if (const quint32 st = userKey(spec, pair))
            return st;
        const auto& kp = static_cast<const OpenSslKeyPair&>(*pair);
        QByteArray digest;
        if (const quint32 st = hash.hashValue(digest))
            return st;
        PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(m_lib->ctx, kp.pkey(), nullptr));
        size_t len = 0;
        bool ok = ctx && EVP_PKEY_sign_init(ctx.get()) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
                  EVP_PKEY_CTX_set_signature_md(ctx.get(), m_lib->sha1) == 1 &&
                  EVP_PKEY_sign(ctx.get(), nullptr, &len, ubytes(digest), size_t(digest.size())) == 1;
        QByteArray sig(ok ? qsizetype(len) : 0, '\0');
        ok = ok && EVP_PKEY_sign(ctx.get(), ubytes(sig), &len, ubytes(digest), size_t(digest.size())) == 1;
        if (!ok)
            return failed();
        sig.resize(qsizetype(len));
        signature = msblob::reversed(sig);
        return CryptStatus::Ok;
    }

    // The signature must be exactly the modulus length, for example 128 bytes for 1024 bits. It is
    // turned back to big-endian, and its padded payload is recovered without naming a hash, so the
    // comparison below can accept either form.
    quint32 verifySignature(HashObject& hash, const QByteArray& signature, const KeyPair& pair) override {
        const auto& kp = static_cast<const OpenSslKeyPair&>(pair);
        QByteArray digest;
        if (const quint32 st = hash.hashValue(digest))
            return st;
        if (signature.size() != msblob::modulusBytes(quint32(kp.bits())))
            return CryptStatus::BadSignature;
        const QByteArray sig = msblob::reversed(signature);
        PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(m_lib->ctx, kp.pkey(), nullptr));
        QByteArray recovered(sig.size(), '\0');
        size_t len = size_t(recovered.size());
        if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
            return failed();
        if (EVP_PKEY_verify_recover(ctx.get(), ubytes(recovered), &len, ubytes(sig), size_t(sig.size())) != 1)
            return failed(CryptStatus::BadSignature);
        recovered.resize(qsizetype(len));
        // Signatures over the bare hash (without the algorithm identifier) are accepted too, as
        // the platform accepts them from older peers.
        if (recovered == kSha1DigestInfo + digest || recovered == digest)
            return CryptStatus::Ok;
        return CryptStatus::BadSignature;
    }

private:
    // Decodes a blob into a pair; only private material is checked for consistency. The spec comes
    // from the blob's algorithm id and the bit count from its declared length.
    quint32 keyPairFromBlob(const QByteArray& blob, std::unique_ptr<KeyPair>& pair) {
        msblob::RsaKeyMaterial m;
        if (const quint32 st = msblob::decodeKeyBlob(blob, m))
            return st;
        if (m.hasPrivate() && !consistentPrivateKey(m))
            return failed(CryptStatus::BadData);
        PKey key;
        if (const quint32 st = keyFromMaterial(*m_lib, m, key))
            return st;
        pair = std::make_unique<OpenSslKeyPair>(m_lib, std::move(key), specOfAlg(m.algId), m.hasPrivate(),
                                                int(m.bitLength));
        return CryptStatus::Ok;
    }

    std::shared_ptr<Library> m_lib;
    QString m_name;
    // Written by generateKeyPair and private imports, and read by userKey and, through it,
    // signHash.
    KeyContainerFile m_container;
};

} // namespace

// The name is checked before libcrypto is loaded. Each session loads its own Library; if the
// container cannot be created or opened, both are freed and session is left unchanged.
quint32 acquireCryptoSession(const QString& container, ContainerMode mode, std::unique_ptr<CryptoSession>& session) {
    if (!KeyContainerFile::validName(container))
        return CryptStatus::BadKeysetParam;
    auto lib = Library::load();
    if (!lib)
        return CryptStatus::Fail;
    auto s = std::make_unique<OpenSslSession>(lib, container);
    const QString folder = keyContainerFolder();
    const quint32 st = mode == ContainerMode::CreateNew ? s->container().create(folder, container)
                                                        : s->container().open(folder, container);
    if (st)
        return st;
    session = std::move(s);
    return CryptStatus::Ok;
}

// Loads a fresh library only to list what it could load, normally the default provider and the
// legacy one when present. It prefers each provider's reported name and falls back to the name it
// was loaded under.
quint32 listCryptoProviders(QStringList& names) {
    auto lib = Library::load();
    if (!lib)
        return CryptStatus::Fail;
    QStringList found;
    OSSL_PROVIDER_do_all(
        lib->ctx,
        [](OSSL_PROVIDER* provider, void* out) -> int {
            const char* name = nullptr;
            OSSL_PARAM request[] = {OSSL_PARAM_construct_utf8_ptr(OSSL_PROV_PARAM_NAME, const_cast<char**>(&name), 0),
                                    OSSL_PARAM_construct_end()};
            QString text;
            if (OSSL_PROVIDER_get_params(provider, request) == 1 && name)
                text = QString::fromUtf8(name);
            else
                text = QString::fromUtf8(OSSL_PROVIDER_get0_name(provider));
            static_cast<QStringList*>(out)->append(text);
            // Returning 1 continues the enumeration over the remaining providers.
            return 1;
        },
        &found);
    ERR_clear_error();
    if (found.isEmpty())
        return CryptStatus::Fail;
    names = found;
    return CryptStatus::Ok;
}

// A non-empty override wins; setting an empty folder restores the default under the user's
// application data folder.
QString keyContainerFolder() {
    QMutexLocker lock(&folderMutex());
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/KeyContainers");
}

void setKeyContainerFolder(const QString& folder) {
    QMutexLocker lock(&folderMutex());
    folderOverride() = folder;
}

void wipeBytes(QByteArray& bytes) {
    // Only a buffer this object owns alone is overwritten; a shared one is wiped by its last owner.
    if (!bytes.isEmpty() && bytes.isDetached())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    // Cleared in every case, so the caller's variable ends up empty even when the shared buffer
    // was left for its other owners.
    bytes.clear();
}

} // namespace orvi
