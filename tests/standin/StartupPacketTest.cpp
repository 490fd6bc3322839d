// Reading the first packets of a connection and dropping the warehouse's
// start-up parameters.

#include "StartupPacket.h"
#include "Wire.h"

#include "StandinTestSupport.h"

#include <gtest/gtest.h>

using namespace Kadro::Standin;
using StandinTest::Bytes;
using StandinTest::Int32;
using StandinTest::Packet;
using StandinTest::Parameters;

namespace
{
}

// Four of the eight parameters, client_protocol_version, driver_version, os_version and
// plugin_name, must vanish from the forwarded packet, and they are interleaved with the kept ones
// so that a change of order would show. The version is still read before it is dropped: " +2x"
// gives 2, since the blank and the sign are accepted and reading stops at the x.
TEST(StartupPacket, DropsTheWarehouseParametersAndKeepsTheRestInOrder)
{
    const std::string packet = Packet(PROTOCOL_3_0, Parameters({{"user", "u"},
                                                                {"client_protocol_version", " +2x"},
                                                                {"database", "d"},
                                                                {"driver_version", "1.4"},
                                                                {"options", "-c extra_float_digits=2"},
                                                                {"os_version", "Linux"},
                                                                {"plugin_name", "none"},
                                                                {"application_name", "app"}}));
    StartupPacket parsed;
    std::string error;
    ASSERT_TRUE(ParseStartupPacket(Bytes(packet), packet.size(), parsed, error)) << error;
    EXPECT_EQ(parsed.user, "u");
    EXPECT_EQ(parsed.database, "d");
    EXPECT_TRUE(parsed.hasClientProtocolVersion);
    EXPECT_EQ(parsed.clientProtocolVersion, 2);
    // Building the expectation with Packet recomputes the length word, so the byte comparison also
    // proves that the parser shrinks it: the packet goes in with a length of 162 and must come out
    // with 80.
    const std::string expected = Packet(
        PROTOCOL_3_0,
        Parameters(
            {{"user", "u"}, {"database", "d"}, {"options", "-c extra_float_digits=2"}, {"application_name", "app"}}));
    EXPECT_EQ(std::string(parsed.forwarded.begin(), parsed.forwarded.end()), expected);
}

// A database that was not sent stays empty here instead of taking the user's name. The flag is
// what tells an absent version from one that reads as 0.
TEST(StartupPacket, WithoutTheExtensionNothingChanges)
{
    const std::string packet = Packet(PROTOCOL_3_0, Parameters({{"user", "u"}}));
    StartupPacket parsed;
    std::string error;
    ASSERT_TRUE(ParseStartupPacket(Bytes(packet), packet.size(), parsed, error)) << error;
    EXPECT_FALSE(parsed.hasClientProtocolVersion);
    EXPECT_EQ(parsed.database, "");
    EXPECT_EQ(std::string(parsed.forwarded.begin(), parsed.forwarded.end()), packet);
}

// No text is an error: one without a number after the optional blanks and sign reads as 0, just as
// "0" does, so callers cannot tell the two apart by the value.
TEST(StartupPacket, ProtocolVersionTextIsReadAsTheWarehouseReadsIt)
{
    const struct
    {
        const char* text;
        long value;
    } cases[] = {{"1", 1}, {"  7", 7}, {"+3", 3}, {"-1", -1}, {"2abc", 2}, {"", 0}, {"x1", 0}, {"0", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseProtocolVersion(c.text), c.value);
    }
}

TEST(StartupPacket, ClassifiesRequestsAndRefusesBadPackets)
{
    // The code holds the major version in its upper 16 bits and the minor in the lower 16, so 1234
    // is reported as 0.1234 and PROTOCOL_3_0 + 1 is 3.1, which passes as a start-up packet. The
    // kind in refused rows is only a filler, as the loop compares it for accepted packets alone.
    const struct
    {
        const char* name;
        std::string packet;
        bool ok;
        StartupKind kind;
        const char* error;
    } cases[] = {
        {"ssl request", Packet(SSL_REQUEST_CODE), true, StartupKind::SslRequest, ""},
        {"gss request", Packet(GSSENC_REQUEST_CODE), true, StartupKind::GssEncRequest, ""},
        {"cancel", Packet(CANCEL_REQUEST_CODE, Int32(1) + Int32(2)), true, StartupKind::CancelRequest, ""},
        {"protocol 3.1", Packet(PROTOCOL_3_0 + 1, Parameters({{"user", "u"}})), true, StartupKind::Startup, ""},
        {"ssl request with a body", Packet(SSL_REQUEST_CODE, "xxxx"), false, StartupKind::Startup,
         "invalid length of encryption request packet"},
        {"short cancel", Packet(CANCEL_REQUEST_CODE, Int32(1)), false, StartupKind::Startup,
         "invalid length of cancel request packet"},
        {"protocol 2.0", Packet(0x00020000, Parameters({{"user", "u"}})), false, StartupKind::Startup,
         "unsupported frontend protocol 2.0: server supports 3.0 to 3.0"},
        {"unknown code", Packet(1234), false, StartupKind::Startup,
         "unsupported frontend protocol 0.1234: server supports 3.0 to 3.0"},
        {"length disagrees", Int32(9) + Int32(SSL_REQUEST_CODE), false, StartupKind::Startup,
         "invalid length of startup packet"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartupKind kind = StartupKind::Startup;
        std::string error;
        EXPECT_EQ(ClassifyStartupPacket(Bytes(c.packet), c.packet.size(), kind, error), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(kind, c.kind);
        }
        else
        {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(StartupPacket, RefusesMalformedParameterLists)
{
    // The explicit sizes keep the embedded NULs, where a plain C string would end at the first
    // one. They also leave out the literal's own final NUL: 7 bytes hold "user", "u" and their two
    // NULs, but no list terminator.
    const struct
    {
        const char* name;
        std::string rest;
        const char* error;
    } cases[] = {
        {"no terminator", std::string("user\0u\0", 7), "invalid startup packet layout: missing terminator"},
        {"name without value", std::string("user\0", 5), "invalid startup packet layout: parameter without a value"},
        {"bytes after the terminator", std::string("user\0u\0\0junk", 12),
         "invalid startup packet layout: expected terminator as last byte"},
        {"empty list without terminator", std::string(), "invalid startup packet layout: missing terminator"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Packet writes a length that matches the bytes, so the refusal can come only from the
        // layout of the list.
        const std::string packet = Packet(PROTOCOL_3_0, c.rest);
        StartupPacket parsed;
        std::string error;
        EXPECT_FALSE(ParseStartupPacket(Bytes(packet), packet.size(), parsed, error));
        EXPECT_EQ(error, c.error);
    }
}

// The length counts its own four bytes and the four of the code, so 8 is the smallest valid value,
// and 10000 is the largest, inclusive.
TEST(StartupPacket, LengthFieldLimits)
{
    std::string error;
    EXPECT_FALSE(CheckStartupLength(4, error));
    EXPECT_FALSE(CheckStartupLength(7, error));
    EXPECT_TRUE(CheckStartupLength(8, error));
    EXPECT_TRUE(CheckStartupLength(10000, error));
    EXPECT_FALSE(CheckStartupLength(10001, error));
    // As a signed number this would be -1 and slip under the upper limit, so it pins down the
    // unsigned reading.
    EXPECT_FALSE(CheckStartupLength(0xffffffffu, error));
}
