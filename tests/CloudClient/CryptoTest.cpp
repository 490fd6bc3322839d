/*
 * Checks the crypto layer's digests, HMACs, AES ciphers and key wrap against known vectors, then
 * swaps in its own factories to test setup and failure. Expected values are hex strings, so
 * results go through Hex before they are compared. RunCipher feeds a cipher in pieces and
 * finalises it, and the round-trip tests rely on it for both directions. A cipher reports failure
 * through its bool conversion and empty buffers, which the failure tests read together with
 * captured log messages. The factory tests change process-wide state, so each restores it on exit.
 */
#include "CloudClient/core/crypto/Factories.h"
#include "CloudClient/core/utils/HashingUtils.h"

#include "CloudTestSupport.h"
#include "CryptoVectors.h"

#include <sstream>

using namespace Kiv::Utils::Crypto;
using Kiv::Utils::ByteBuffer;
using Kiv::Utils::CryptoBuffer;
using Kiv::Utils::HashingUtils;
using KivTest::FromHex;

namespace
{
    std::string Hex(const ByteBuffer& in_bytes)
    {
        return HashingUtils::HexEncode(in_bytes);
    }

    CryptoBuffer CryptoFromHex(const std::string& in_hex)
    {
        return CryptoBuffer(FromHex(in_hex));
    }

    /// Streams the input through the cipher in uneven pieces, then finalises.
    std::string RunCipher(SymmetricCipher& io_cipher, const ByteBuffer& in_input, bool in_encrypt)
    {
        std::string out;
        std::size_t offset = 0;
        // Piece sizes run 1, 4, 13, 40 and so on, so parts rarely line up with 16-byte blocks. A
        // 64-byte input is split into 1, 4, 13, 40 and a final 6, which makes the cipher carry
        // partial blocks between calls.
        std::size_t piece = 1;
        while (offset < in_input.GetLength())
        {
            std::size_t n = std::min(piece, in_input.GetLength() - offset);
            CryptoBuffer part(in_input.GetUnderlyingData() + offset, n);
            CryptoBuffer result = in_encrypt ? io_cipher.EncryptBuffer(part) : io_cipher.DecryptBuffer(part);
            out += KivTest::Text(result);
            offset += n;
            piece = piece * 3 + 1;
        }
        // Finalising yields whatever the cipher still holds, such as the padded last block of CBC.
        // An empty input skips the loop, so its whole output comes from here.
        out += KivTest::Text(in_encrypt ? io_cipher.FinalizeEncryption() : io_cipher.FinalizeDecryption());
        return Hex(KivTest::Bytes(out));
    }
}

TEST(CryptoTest, DigestsAndHmacMatchTheOracle)
{
    auto md5 = CreateMD5Implementation();
    Sha256 sha256;
    Sha256HMAC hmac;
    for (const KivTest::CryptoVector& v : KivTest::CryptoVectors())
    {
        SCOPED_TRACE(v.messageHex);
        const std::string message = KivTest::Text(FromHex(v.messageHex));
        HashResult m = md5->Calculate(message);
        // The assertion ends the test before GetResult is read from a failed outcome.
        ASSERT_TRUE(m.IsSuccess());
        EXPECT_EQ(v.md5, Hex(m.GetResult()));
        EXPECT_EQ(v.sha256, Hex(sha256.Calculate(message).GetResult()));
        std::istringstream stream(message);
        EXPECT_EQ(v.sha256, Hex(sha256.Calculate(stream).GetResult()));
        // The HMAC key is the message reversed, so key length varies along with message length,
        // and an empty message is paired with an empty key.
        const std::string key(message.rbegin(), message.rend());
        HashResult mac = hmac.Calculate(KivTest::Bytes(message), KivTest::Bytes(key));
        ASSERT_TRUE(mac.IsSuccess());
        EXPECT_EQ(v.hmacSha256, Hex(mac.GetResult()));
    }
}

TEST(CryptoTest, HmacOfTheRfc4231Vectors)
{
    Sha256HMAC hmac;
    // RFC 4231 test cases 1 and 2.
    EXPECT_EQ("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
              Hex(hmac.Calculate(KivTest::Bytes("Hi There"), FromHex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"))
                      .GetResult()));
    EXPECT_EQ("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
              Hex(hmac.Calculate(KivTest::Bytes("what do ya want for nothing?"), KivTest::Bytes("Jefe")).GetResult()));
    // An empty key with an empty message is valid HMAC input and must give a full digest, not an
    // error.
    HashResult empty = hmac.Calculate(ByteBuffer(), ByteBuffer());
    ASSERT_TRUE(empty.IsSuccess());
    EXPECT_EQ("b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad", Hex(empty.GetResult()));
}

TEST(CryptoTest, AStreamDigestCoversTheWholeStreamAndKeepsThePosition)
{
    std::stringstream stream("0123456789");
    // Starting at offset 4 separates the two promises: the digest must still cover all ten
    // characters, and the read position must be back at 4 afterwards.
    stream.seekg(4);
    Sha256 sha256;
    EXPECT_EQ(Hex(sha256.Calculate(std::string("0123456789")).GetResult()), Hex(sha256.Calculate(stream).GetResult()));
    EXPECT_EQ(4, stream.tellg());
}

TEST(CryptoTest, CbcAndCtrMatchTheOracleAndDecryptBack)
{
    const CryptoBuffer key = CryptoFromHex(KivTest::kCipherKeyHex);
    for (const KivTest::CryptoVector& v : KivTest::CryptoVectors())
    {
        SCOPED_TRACE(v.messageHex);
        ByteBuffer message = FromHex(v.messageHex);
        auto cbc = CreateAES_CBCImplementation(key, CryptoFromHex(KivTest::kCbcIvHex));
        ASSERT_TRUE(cbc && *cbc);
        EXPECT_EQ(v.cbc, RunCipher(*cbc, message, true));
        // Reset returns the finalised cipher to its starting vector. Without that, CBC chaining
        // would give the second run a different ciphertext from the first.
        cbc->Reset();
        EXPECT_EQ(v.cbc, RunCipher(*cbc, message, true));
        // Decryption follows encryption on the same object with no Reset between them, so
        // finishing one direction must leave the other usable.
        EXPECT_EQ(v.messageHex, RunCipher(*cbc, FromHex(v.cbc), false));

        auto ctr = CreateAES_CTRImplementation(key, CryptoFromHex(KivTest::kCtrIvHex));
        ASSERT_TRUE(ctr && *ctr);
        EXPECT_EQ(v.ctr, RunCipher(*ctr, message, true));
        EXPECT_EQ(v.messageHex, RunCipher(*ctr, FromHex(v.ctr), false));
        // CTR adds no padding, so ciphertext and message have equal length: 5 bytes in give 10 hex
        // digits out.
        EXPECT_EQ(message.GetLength() * 2, std::string(v.ctr).size());
    }
}

TEST(CryptoTest, CbcPaddingThatDoesNotCheckOutFailsAtFinalisation)
{
    const CryptoBuffer key = CryptoFromHex(KivTest::kCipherKeyHex);
    auto cbc = CreateAES_CBCImplementation(key, CryptoFromHex(KivTest::kCbcIvHex));
    KivTest::ScopedCapture capture(Kiv::Utils::Logging::LogLevel::Error);
    // The input is exactly one 16-byte block, so its length is acceptable and only the padding can
    // be wrong. That shows up at finalisation, which is why this call's result isn't checked.
    cbc->DecryptBuffer(CryptoBuffer(FromHex("00112233445566778899aabbccddeeff")));
    EXPECT_EQ(0u, cbc->FinalizeDecryption().GetLength());
    EXPECT_FALSE(*cbc);
    EXPECT_FALSE(capture.log->Messages("Decryption of buffer failed with status code: ").empty());
    // Failure is sticky: later input is refused with an empty buffer and a log entry. The key
    // serves here merely as some bytes to pass in.
    EXPECT_EQ(0u, cbc->DecryptBuffer(key).GetLength());
    EXPECT_FALSE(capture.log->Messages("Cipher not properly initialized for decryption. Aborting").empty());
}

TEST(CryptoTest, GeneratedVectorsHaveTheirShape)
{
    CryptoBuffer ctr = SymmetricCipher::GenerateIV(16, true);
    ASSERT_EQ(16u, ctr.GetLength());
    // In counter mode the last four bytes, 12 to 15, hold a big-endian block counter that starts
    // at 1.
    EXPECT_EQ("00000001", Hex(ByteBuffer(ctr.GetUnderlyingData() + 12, 4)));
    CryptoBuffer cbc = SymmetricCipher::GenerateIV(16, false);
    ASSERT_EQ(16u, cbc.GetLength());
    // Two random 16-byte vectors could match only with negligible probability, so equality would
    // mean the generator repeats itself.
    EXPECT_NE(Hex(cbc), Hex(SymmetricCipher::GenerateIV(16, false)));
    // This compares pointers, so both calls must hand back the same shared generator.
    EXPECT_EQ(CreateSecureRandomBytesImplementation(), CreateSecureRandomBytesImplementation());

    // A cipher made from a key alone uses a fresh vector and still decrypts its own output.
    const CryptoBuffer key = CryptoFromHex(KivTest::kCipherKeyHex);
    auto encrypting = CreateAES_CBCImplementation(key);
    ASSERT_TRUE(encrypting && *encrypting);
    ByteBuffer plain = KivTest::Bytes("sixteen bytes!!!");
    std::string cipherHex = RunCipher(*encrypting, plain, true);
    // The plaintext fills one block exactly, so padding adds a whole second block: 32 bytes, or 64
    // hex digits.
    EXPECT_EQ(64u, cipherHex.size());
    // The vector isn't part of the ciphertext, so the decrypting side has to take it from the
    // cipher that encrypted.
    auto decrypting = CreateAES_CBCImplementation(key, encrypting->GetIV());
    EXPECT_EQ(Hex(plain), RunCipher(*decrypting, FromHex(cipherHex), false));
}

TEST(CryptoTest, KeysMustBeExactly32BytesAndVectorsOneBlock)
{
    KivTest::ScopedCapture capture(Kiv::Utils::Logging::LogLevel::Fatal);
    struct Case
    {
        std::size_t keyLength, ivLength;
        bool valid;
    } cases[] = {{32, 16, true}, {31, 16, false}, {33, 16, false}, {32, 8, false}, {32, 12, false}, {0, 16, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.keyLength) + "/" + std::to_string(c.ivLength));
        auto cipher = CreateAES_CBCImplementation(CryptoBuffer(c.keyLength), CryptoBuffer(c.ivLength));
        // Bad lengths still produce an object. Callers have to test the cipher itself as well as
        // the pointer.
        ASSERT_TRUE(cipher);
        EXPECT_EQ(c.valid, static_cast<bool>(*cipher));
        if (!c.valid)
        {
            EXPECT_EQ(0u, cipher->EncryptBuffer(CryptoBuffer(16)).GetLength());
        }
    }
    EXPECT_FALSE(capture.log->Messages("Invalid state for symmetric cipher, key length is 31 iv length is 16").empty());
    EXPECT_FALSE(capture.log->Messages("Cipher not properly initialized for encryption. Aborting").empty());
    // The 32-byte key has a valid length, yet the GCM call returns a null pointer, unlike CBC,
    // which returns a cipher in a failed state.
    EXPECT_EQ(nullptr, CreateAES_GCMImplementation(CryptoBuffer(32)));
}

TEST(CryptoTest, KeyWrapMatchesRfc3394AndUnwrapsBack)
{
    for (const KivTest::KeyWrapVector& v : KivTest::KeyWrapVectors())
    {
        SCOPED_TRACE(v.dataHex);
        auto wrap = CreateAES_KeyWrapImplementation(CryptoFromHex(v.kekHex));
        ASSERT_TRUE(wrap && *wrap);
        // Key wrap works on its input as a whole, in 8-byte units. RunCipher splits 16 bytes into
        // 1, 4 and 11, so the cipher must gather the parts before wrapping.
        EXPECT_EQ(v.wrappedHex, RunCipher(*wrap, FromHex(v.dataHex), true));
        auto unwrap = CreateAES_KeyWrapImplementation(CryptoFromHex(v.kekHex));
        EXPECT_EQ(v.dataHex, RunCipher(*unwrap, FromHex(v.wrappedHex), false));
    }
}

TEST(CryptoTest, KeyWrapFailuresAreReportedNotFatal)
{
    KivTest::ScopedCapture capture(Kiv::Utils::Logging::LogLevel::Error);
    const KivTest::KeyWrapVector& v = KivTest::KeyWrapVectors().front();
    auto otherKey = CreateAES_KeyWrapImplementation(CryptoBuffer(32));
    otherKey->DecryptBuffer(CryptoFromHex(v.wrappedHex));
    // Unwrapping ends with an integrity check over all the data, so a key that doesn't match is
    // detected at finalisation and no key bytes are released.
    EXPECT_EQ(0u, otherKey->FinalizeDecryption().GetLength());
    EXPECT_FALSE(*otherKey);
    EXPECT_FALSE(capture.log->Messages("Key unwrap failed with status code ").empty());

    auto empty = CreateAES_KeyWrapImplementation(CryptoBuffer(32));
    EXPECT_EQ(0u, empty->FinalizeEncryption().GetLength());
    EXPECT_FALSE(*empty);
    // Finalising with no input puts the cipher in the failed state, and Reset makes the same
    // object usable again.
    empty->Reset();
    EXPECT_TRUE(*empty);

    auto shortInput = CreateAES_KeyWrapImplementation(CryptoBuffer(32));
    // Four bytes is less than one 8-byte unit, so there is nothing that could be unwrapped.
    shortInput->DecryptBuffer(CryptoBuffer(4));
    EXPECT_EQ(0u, shortInput->FinalizeDecryption().GetLength());
    auto oddWrap = CreateAES_KeyWrapImplementation(CryptoBuffer(32));
    // 20 bytes is two 8-byte units plus 4 left over, and this form of key wrap accepts whole units
    // only.
    oddWrap->EncryptBuffer(CryptoBuffer(20));
    EXPECT_EQ(0u, oddWrap->FinalizeEncryption().GetLength());
    EXPECT_FALSE(capture.log->Messages("Key wrap failed with status code ").empty());
}

namespace
{
    class CountingMD5Factory : public HashFactory
    {
    public:
        std::shared_ptr<Hash> CreateImplementation() const override
        {
            ++created;
            // Null is enough because the test counts calls and never uses a hash.
            return nullptr;
        }
        void InitStaticState() override { ++inits; }
        void CleanupStaticState() override { ++cleanups; }
        // Mutable because CreateImplementation is const but still has to count its calls.
        mutable int created = 0;
        int inits = 0;
        int cleanups = 0;
    };
}

TEST(CryptoFactoryTest, ACallersFactoryIsInitialisedOnceAndCleanedUp)
{
    // Leaves the slots as the program's environment set them.
    struct Restore
    {
        ~Restore()
        {
            CleanupCrypto();
            InitCrypto();
        }
    } restore;
    CleanupCrypto();
    // Repeating the cleanup checks that it is harmless when nothing is set up.
    CleanupCrypto();
    auto factory = std::make_shared<CountingMD5Factory>();
    // The factory must be in place before InitCrypto, which is the call that runs its
    // InitStaticState.
    SetMD5Factory(factory);
    InitCrypto();
    EXPECT_EQ(1, factory->inits);
    CreateMD5Implementation();
    CreateMD5Implementation();
    // Each create call reaches the factory, so two calls count two and no hash is cached.
    EXPECT_EQ(2, factory->created);
    CleanupCrypto();
    EXPECT_EQ(1, factory->cleanups);
    EXPECT_EQ(nullptr, CreateMD5Implementation());
}

namespace
{
    class FailingRandom : public SecureRandomBytes
    {
    public:
        // Sets the inherited failure flag and leaves the buffer untouched, so callers can learn of
        // the failure only from the flag.
        void GetBytes(unsigned char*, std::size_t) override { m_failure = true; }
    };

    class FailingRandomFactory : public SecureRandomFactory
    {
    public:
        std::shared_ptr<SecureRandomBytes> CreateImplementation() const override
        {
            return std::make_shared<FailingRandom>();
        }
    };
}

TEST(CryptoFactoryTest, AFailedRandomSourceFailsTheCipherNotTheProcess)
{
    struct Restore
    {
        ~Restore()
        {
            CleanupCrypto();
            InitCrypto();
        }
    } restore;
    CleanupCrypto();
    SetSecureRandomFactory(std::make_shared<FailingRandomFactory>());
    InitCrypto();
    KivTest::ScopedCapture capture(Kiv::Utils::Logging::LogLevel::Error);
    EXPECT_EQ(0u, GenerateXRandomBytes(16, false).GetLength());
    EXPECT_FALSE(capture.log->Messages("Random Number generation failed. Abort all crypto operations.").empty());
    // With no vector given, the cipher has to generate one, which draws on the failing source. The
    // factory still returns an object, but in the failed state.
    auto cbc = CreateAES_CBCImplementation(CryptoFromHex(KivTest::kCipherKeyHex));
    ASSERT_TRUE(cbc);
    EXPECT_FALSE(*cbc);
    EXPECT_EQ(0u, cbc->EncryptBuffer(CryptoBuffer(16)).GetLength());
    EXPECT_FALSE(capture.log->Messages("Unable to generate iv of length 16").empty());
}
