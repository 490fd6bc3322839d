// Stream converters: value in pieces, targets in pieces, both modes, all three classes.

#include "ConverterTestUtil.h"

#include "PlatformAbstraction/ICU/KdconvStreamConverter.h"
#include "PlatformAbstraction/ICU/WideStreamBlitter.h"
#include "PlatformAbstraction/ICU/WideStreamConverter.h"
#include "Support/WideStreamConverterFactory.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kadro::Support;
using namespace ConverterTest;

namespace
{
    // Which of the three implementations the factory picked; the tests check this so that a pair
    // is not quietly served by another class.
    enum class Kind
    {
        Blitter,
        Kdconv,
        Icu
    };

    // Probes the concrete type by casting. When none matches, the expectation records a failure
    // and Icu is returned just to give the caller a value.
    Kind KindOf(IWStreamConverter* in_converter)
    {
        if (nullptr != dynamic_cast<WideStreamBlitter*>(in_converter))
        {
            return Kind::Blitter;
        }
        if (nullptr != dynamic_cast<KdconvStreamConverter*>(in_converter))
        {
            return Kind::Kdconv;
        }
        EXPECT_NE(nullptr, dynamic_cast<WideStreamConverter*>(in_converter));
        return Kind::Icu;
    }

    // The factory is local and gone on return, while the converter lives on in the returned
    // pointer, which owns it. The flag in_nul selects the mode in which each target is terminated.
    std::unique_ptr<IWStreamConverter> Make(EncodingType in_source, EncodingType in_target, bool in_nul,
                                            bool in_useKdconv)
    {
        WideStreamConverterFactory factory(true);
        factory.SetUseKdconv(in_useKdconv);
        return std::unique_ptr<IWStreamConverter>(factory.MakeNewWStreamConverter(in_source, in_target, in_nul));
    }

    // Keeping the targets apart lets a test check where the output was cut, while joined shows
    // whether anything was lost or repeated at the cuts.
    struct StreamRun
    {
        std::vector<Bytes> targets; // what each target received, terminator excluded
        Bytes joined;
    };

    // Feeds the value in pieces of the given sizes (cycled) into targets of in_targetSize bytes,
    // following the calling protocol, and checks each target's terminator and bounds.
    StreamRun Stream(IWStreamConverter& io_converter, Bytes const& in_source, std::vector<size_t> const& in_pieces,
                     size_t in_targetSize, bool in_nul, size_t in_unit)
    {
        StreamRun run;
        std::vector<Bytes> storage;
        // Eight guard bytes follow the size the converter is told, to catch writes past the
        // target.
        storage.emplace_back(in_targetSize + 8, 0xCC);
        io_converter.SetTarget(storage.back().data(), static_cast<int64_t>(in_targetSize));
        // Takes over one finished target. In the NUL-terminated mode the count must be whole
        // units, leave room for the terminator and be followed directly by it. The count itself
        // excludes the terminator, so joined holds pure text.
        auto collect = [&](int32_t in_written)
        {
            Bytes& t = storage.back();
            EXPECT_GE(in_written, 0);
            size_t written = static_cast<size_t>(in_written);
            for (size_t i = in_targetSize; i < t.size(); ++i)
            {
                EXPECT_EQ(0xCC, t[i]) << "written past the target";
            }
            if (in_nul)
            {
                EXPECT_EQ(0u, written % in_unit) << "half a code unit";
                EXPECT_LE(written + in_unit, in_targetSize);
                EXPECT_EQ(Bytes(in_unit, 0), Bytes(t.begin() + written, t.begin() + written + in_unit));
            }
            run.targets.emplace_back(t.begin(), t.begin() + written);
            run.joined.insert(run.joined.end(), t.begin(), t.begin() + written);
        };

        size_t offset = 0;
        size_t pieceIndex = 0;
        // Counts conversion calls across all pieces, so a converter that stops making progress
        // ends in a test failure instead of an endless loop.
        int guard = 0;
        do
        {
            // No sizes means the whole value in one piece. Otherwise the list is cycled: {2, 3}
            // gives pieces of 2, 3, 2, 3 bytes and so on, with the final one shortened to what is
            // left.
            size_t size = in_pieces.empty() ? in_source.size() : in_pieces[pieceIndex++ % in_pieces.size()];
            if (offset + size > in_source.size())
            {
                size = in_source.size() - offset;
            }
            // The converter has to know which piece ends the value, because an incomplete
            // character is carried over before that point and settled at it.
            bool last = (offset + size == in_source.size());
            io_converter.SetSource(in_source.data() + offset, static_cast<int64_t>(size));
            offset += size;
            while (++guard < 100000)
            {
                int32_t result = io_converter.Convert(last);
                // Here -1 means the piece is used up and the target still has room. The target is
                // not collected or replaced, so the next piece continues in it.
                if (!last && (-1 == result))
                {
                    break;
                }
                // On the last piece the end is told by HasTargetDataLeft and not by the result,
                // since a target filled exactly to its end may also be the final one.
                if (last && !io_converter.HasTargetDataLeft())
                {
                    collect(result);
                    return run;
                }
                collect(result);
                // The target is full but output remains. A new one is supplied while the source
                // stays set, as the converter keeps its own position in it.
                storage.emplace_back(in_targetSize + 8, 0xCC);
                io_converter.SetTarget(storage.back().data(), static_cast<int64_t>(in_targetSize));
            }
        } while (offset < in_source.size() && guard < 100000);
        // Reached only when the guard ran out, as the last piece otherwise returns from inside the
        // loop.
        ADD_FAILURE() << "no progress";
        return run;
    }

    // One conversion with the reference codec names for both sides. The field withKdconv is the
    // class expected while the built-in converters are enabled.
    struct Pair
    {
        EncodingType source;
        char const* sourceName;
        EncodingType target;
        char const* targetName;
        std::u16string text;
        Kind withKdconv;
    };

    // Holds characters of one to four UTF-8 bytes and two surrogate pairs, so small pieces and
    // targets cut characters of each length. The two texts below stay within what their
    // single-byte encodings can represent.
    const std::u16string WIDE_TEXT = u"a\u00e9\u20ac\U0001F600z \u4e2d\U00010348!\u00ff";
    const std::u16string LATIN_TEXT = u"a\u00e9\u00a3\u00ffz b\u00c0";
    const std::u16string CP1252_TEXT = u"a\u00e9\u20ac\u2122z\u0160\u00ff";

    const Pair PAIRS[] = {
        {ENC_UTF_8, "UTF-8", ENC_UTF_16LE, "UTF-16LE", WIDE_TEXT, Kind::Kdconv},
        {ENC_UTF_16LE, "UTF-16LE", ENC_UTF_8, "UTF-8", WIDE_TEXT, Kind::Kdconv},
        {ENC_UTF_8, "UTF-8", ENC_UTF_32LE, "UTF-32LE", WIDE_TEXT, Kind::Kdconv},
        {ENC_UTF_16BE, "UTF-16BE", ENC_UTF_8, "UTF-8", WIDE_TEXT, Kind::Kdconv},
        {ENC_UTF_16LE, "UTF-16LE", ENC_UTF_32LE, "UTF-32LE", WIDE_TEXT, Kind::Icu},
        {ENC_UTF_32LE, "UTF-32LE", ENC_UTF_16LE, "UTF-16LE", WIDE_TEXT, Kind::Icu},
        {ENC_LATIN1, "ISO-8859-1", ENC_UTF_16LE, "UTF-16LE", LATIN_TEXT, Kind::Kdconv},
        {ENC_CP1252, "windows-1252", ENC_UTF_8, "UTF-8", CP1252_TEXT, Kind::Kdconv},
        {ENC_UTF_8, "UTF-8", ENC_CP1252, "windows-1252", CP1252_TEXT, Kind::Kdconv},
        {ENC_ISO_8859_2, "ISO-8859-2", ENC_UTF_32LE, "UTF-32LE", u"\u0104b\u0141c", Kind::Icu},
        {ENC_UTF_16LE, "UTF-16LE", ENC_UTF_16LE, "UTF-16LE", WIDE_TEXT, Kind::Blitter},
        {ENC_UTF_32LE, "UTF-32LE", ENC_UTF_32LE, "UTF-32LE", WIDE_TEXT, Kind::Blitter},
    };
}

// Every pair, both modes, with and without the built-in converters, source pieces that cut
// characters anywhere and targets of several sizes: the joined output is ICU's encoding, and in
// the NUL-terminated mode every target holds its terminator and, of 8-bit text, whole characters;
// a wide target but the last is filled in whole code units (a UTF-16 pair split where it must).
TEST(WideStreamConverterTest, PiecewiseConversionMatchesIcu)
{
    std::vector<std::vector<size_t>> const pieceSets = {{}, {1}, {2, 3}, {3, 1, 4}, {5}};
    for (Pair const& pair : PAIRS)
    {
        Bytes source = IcuEncode(pair.sourceName, pair.text);
        Bytes expected = IcuEncode(pair.targetName, pair.text);
        // Code unit size of the target, which is also the size of its terminator; the 8-bit
        // encodings take 1.
        size_t unit = (pair.target == ENC_UTF_16LE) ? 2 : (pair.target == ENC_UTF_32LE) ? 4 : 1;
        for (bool useKdconv : {true, false})
        {
            for (bool nul : {false, true})
            {
                for (std::vector<size_t> const& pieces : pieceSets)
                {
                    if ((pair.withKdconv == Kind::Blitter) && nul && !pieces.empty())
                    {
                        continue; // checked separately below
                    }
                    for (size_t targetSize : {1, 2, 3, 4, 5, 6, 8, 9, 64})
                    {
                        // The smallest target that can make progress. An 8-bit one needs 4 bytes
                        // for the longest character plus 1, so 5; UTF-16 needs one unit plus
                        // terminator, so 4; UTF-32 needs 8. Anything smaller would never advance
                        // the stream.
                        if (nul && targetSize < unit + ((1 == unit) ? 4 : unit))
                        {
                            continue; // no character, or no code unit, would ever fit
                        }
                        std::unique_ptr<IWStreamConverter> converter = Make(pair.source, pair.target, nul, useKdconv);
                        // Switching the built-in converters off moves their pairs to the ICU
                        // class. Pairs that are copied or already use ICU stay where they are.
                        Kind expectedKind =
                            (!useKdconv && (pair.withKdconv == Kind::Kdconv)) ? Kind::Icu : pair.withKdconv;
                        ASSERT_EQ(expectedKind, KindOf(converter.get()));
                        SCOPED_TRACE(::testing::Message()
                                     << pair.sourceName << "->" << pair.targetName << " kdconv " << useKdconv << " nul "
                                     << nul << " pieces " << pieces.size() << " target " << targetSize);
                        StreamRun run = Stream(*converter, source, pieces, targetSize, nul, unit);
                        EXPECT_EQ(expected, run.joined);
                        for (size_t i = 0; nul && (i < run.targets.size()); ++i)
                        {
                            Bytes const& t = run.targets[i];
                            if (1 == unit)
                            {
                                // Each target decodes on its own: no character is split.
                                EXPECT_EQ(t, IcuEncode(pair.targetName, IcuDecode(pair.targetName, t)));
                            }
                            else if (i + 1 < run.targets.size())
                            {
                                // One unit is reserved for the terminator and a remainder is
                                // unused. A 9-byte UTF-16 target holds (9 / 2 - 1) * 2 = 6 bytes
                                // of text, then 2 of terminator, and 1 byte is left over.
                                EXPECT_EQ((targetSize / unit - 1) * unit, t.size()) << "target " << i;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(WideStreamConverterTest, NulTerminatedSmallTargets)
{
    // In UTF-8 this is 61 C3 A9. With the terminator it fills 4 bytes exactly. In 3 bytes the
    // second character would be cut, so it moves whole to the next target.
    Bytes source = IcuEncode("UTF-16LE", u"a\u00e9");
    for (bool useKdconv : {true, false})
    {
        std::unique_ptr<IWStreamConverter> converter = Make(ENC_UTF_16LE, ENC_UTF_8, true, useKdconv);
        StreamRun run = Stream(*converter, source, {}, 4, true, 1);
        ASSERT_EQ(1u, run.targets.size());
        EXPECT_EQ((Bytes{0x61, 0xC3, 0xA9}), run.targets[0]);

        // The same converter is used for a new value, which requires a reset first.
        converter->ReInitialize();
        run = Stream(*converter, source, {}, 3, true, 1);
        ASSERT_EQ(2u, run.targets.size());
        EXPECT_EQ((Bytes{0x61}), run.targets[0]);
        EXPECT_EQ((Bytes{0xC3, 0xA9}), run.targets[1]);

        // A one-byte target has no room even for a UTF-16 terminator.
        std::unique_ptr<IWStreamConverter> wide = Make(ENC_UTF_8, ENC_UTF_16LE, true, useKdconv);
        unsigned char const text[] = {'a'};
        unsigned char target[2] = {0xCC, 0xCC};
        wide->SetSource(text, 1);
        wide->SetTarget(target, 1);
        // No progress is possible, so the call returns 0, keeps reporting pending data and leaves
        // the target alone. A caller that looped on this without a larger target would not finish.
        EXPECT_EQ(0, wide->Convert(true));
        EXPECT_TRUE(wide->HasTargetDataLeft());
        EXPECT_EQ(0xCC, target[0]);
    }
}

// A wide NUL-terminated target with room for one code unit takes the first unit of a surrogate
// pair; the next target begins with the second, also after the value came in pieces that cut the
// character.
TEST(WideStreamConverterTest, NulTerminatedWideTargetsSplitAPairAtItsCodeUnit)
{
    // U+1F600 is the pair D83D DE00, written here with the low byte first.
    Bytes const high = {0x3D, 0xD8};
    Bytes const low = {0x00, 0xDE};
    struct Case
    {
        EncodingType source;
        char const* sourceName;
        // With pieces of 2 the UTF-8 bytes arrive as 61 F0, 9F 98 and 80 62, so the character
        // spans all three.
        std::vector<size_t> pieces;
    } const cases[] = {
        {ENC_UTF_8, "UTF-8", {}},
        {ENC_UTF_8, "UTF-8", {2}},
        {ENC_UTF_32LE, "UTF-32LE", {}},
    };
    for (Case const& c : cases)
    {
        Bytes const source = IcuEncode(c.sourceName, u"a\U0001F600b");
        for (bool useKdconv : {true, false})
        {
            SCOPED_TRACE(::testing::Message()
                         << c.sourceName << " pieces " << c.pieces.size() << " kdconv " << useKdconv);
            std::unique_ptr<IWStreamConverter> converter = Make(c.source, ENC_UTF_16LE, true, useKdconv);
            // Four bytes hold one unit and the terminator, so each unit lands in a target of its
            // own.
            StreamRun run = Stream(*converter, source, c.pieces, 4, true, 2);
            EXPECT_EQ((std::vector<Bytes>{{'a', 0}, high, low, {'b', 0}}), run.targets);

            converter->ReInitialize();
            // Seven bytes hold three units, the last of them the terminator, and the odd byte
            // stays unused. Two units of text per target cut the pair in the middle.
            run = Stream(*converter, source, c.pieces, 7, true, 2);
            EXPECT_EQ((std::vector<Bytes>{{'a', 0, 0x3D, 0xD8}, {0x00, 0xDE, 'b', 0}}), run.targets);
        }
    }
}

TEST(WideStreamConverterTest, RegularModeSplitsCharactersAcrossTargets)
{
    for (bool useKdconv : {true, false})
    {
        std::unique_ptr<IWStreamConverter> converter = Make(ENC_UTF_16LE, ENC_UTF_8, false, useKdconv);
        // The UTF-8 output is C3 A9 E2 82 AC. Without a terminator to place, targets are filled to
        // the last byte, so the second character is cut after 82.
        StreamRun run = Stream(*converter, IcuEncode("UTF-16LE", u"\u00e9\u20ac"), {}, 2, false, 1);
        ASSERT_EQ(3u, run.targets.size());
        EXPECT_EQ((Bytes{0xC3, 0xA9}), run.targets[0]);
        EXPECT_EQ((Bytes{0xE2, 0x82}), run.targets[1]);
        EXPECT_EQ((Bytes{0xAC}), run.targets[2]);

        // Output exactly filling the target: full, nothing left.
        converter->ReInitialize();
        Bytes source = IcuEncode("UTF-16LE", u"ab");
        unsigned char target[2];
        converter->SetSource(source.data(), 4);
        converter->SetTarget(target, 2);
        // The final call returns the count even though the target is full, and there must be no
        // further empty target to fetch.
        EXPECT_EQ(2, converter->Convert(true));
        EXPECT_FALSE(converter->HasTargetDataLeft());
    }
}

TEST(WideStreamConverterTest, CarriesPartialCharactersBetweenPieces)
{
    for (bool nul : {false, true})
    {
        std::unique_ptr<IWStreamConverter> converter = Make(ENC_UTF_8, ENC_UTF_16LE, nul, true);
        ASSERT_EQ(Kind::Kdconv, KindOf(converter.get()));
        unsigned char const p1[] = {0x61};
        unsigned char const p2[] = {0xC3};
        unsigned char const p3[] = {0xA9, 0x62};
        Bytes target(16, 0xCC);
        converter->SetTarget(target.data(), 16);
        converter->SetSource(p1, 1);
        EXPECT_EQ(-1, converter->Convert(false));
        converter->SetSource(p2, 1);
        EXPECT_EQ(-1, converter->Convert(false));
        converter->SetSource(p3, 2);
        // The result covers everything written since SetTarget, including the "a" from the first
        // piece whose call returned -1. It is thus 6 bytes for three characters, with C3 and A9
        // joined across two pieces.
        EXPECT_EQ(6, converter->Convert(true));
        EXPECT_EQ((Bytes{0x61, 0, 0xE9, 0, 0x62, 0}), Bytes(target.begin(), target.begin() + 6));
    }

    // A piece ending inside a character at the end of the value is replaced, not dropped.
    std::unique_ptr<IWStreamConverter> converter = Make(ENC_UTF_8, ENC_UTF_16LE, true, true);
    // C3 opens a two-byte character that never comes. As this piece is marked last, it turns into
    // U+FFFD, or FD FF in UTF-16LE, which gives 4 bytes with the "a".
    unsigned char const broken[] = {0x61, 0xC3};
    Bytes target(16, 0xCC);
    converter->SetTarget(target.data(), 16);
    converter->SetSource(broken, 2);
    EXPECT_EQ(4, converter->Convert(true));
    EXPECT_EQ((Bytes{0x61, 0, 0xFD, 0xFF, 0, 0}), Bytes(target.begin(), target.begin() + 6));
}

TEST(WideStreamConverterTest, CountingWithScratchTargetsMatchesOneConversion)
{
    std::u16string text;
    // Each repetition is 22 bytes in UTF-8, so the total is 15400 and the 1024-byte scratch target
    // has to be reused many times.
    for (int i = 0; i < 700; ++i)
    {
        text += WIDE_TEXT;
    }
    Bytes source = IcuEncode("UTF-16LE", text);
    size_t expected = IcuEncode("UTF-8", text).size();
    for (bool useKdconv : {true, false})
    {
        for (bool nul : {false, true})
        {
            std::unique_ptr<IWStreamConverter> converter = Make(ENC_UTF_16LE, ENC_UTF_8, nul, useKdconv);
            Bytes scratch(1024);
            converter->SetSource(source.data(), static_cast<int64_t>(source.size()));
            converter->SetTarget(scratch.data(), 1024);
            int64_t total = 0;
            while (true)
            {
                // Passing false although all the source is set makes the loop end with -1 once the
                // source is used up. At that point the current target is partly filled and its
                // bytes are not yet in the total.
                int32_t result = converter->Convert(false);
                if (-1 == result)
                {
                    break;
                }
                total += result;
                converter->SetTarget(scratch.data(), 1024);
            }
            // Finishing the value on that same target returns the outstanding count. The target
            // must not be set anew after the -1, or those bytes would be lost from the sum.
            total += converter->Convert(true);
            EXPECT_EQ(static_cast<int64_t>(expected), total) << useKdconv << nul;
        }
    }
}

// The byte copy into a NUL-terminated wide target copies whole code units only, so the
// terminator never lands inside a unit.
TEST(WideStreamConverterTest, BlitterNeverWritesHalfACodeUnit)
{
    std::unique_ptr<IWStreamConverter> converter = Make(ENC_UTF_16LE, ENC_UTF_16LE, true, true);
    ASSERT_EQ(Kind::Blitter, KindOf(converter.get()));
    Bytes source = IcuEncode("UTF-16LE", u"abc");
    Bytes target(8, 0xCC);
    converter->SetSource(source.data(), 6);
    converter->SetTarget(target.data(), 5);
    // Five bytes have room for one unit and the terminator. The fifth byte must stay as it was,
    // and two units of the value are still waiting.
    EXPECT_EQ(2, converter->Convert(true));
    EXPECT_EQ((Bytes{'a', 0, 0, 0, 0xCC}), Bytes(target.begin(), target.begin() + 5));
    EXPECT_TRUE(converter->HasTargetDataLeft());

    // Odd source pieces: the split code unit is carried to the next piece.
    for (size_t split = 1; split < source.size(); ++split)
    {
        for (size_t targetSize : {4u, 5u, 6u, 8u})
        {
            std::unique_ptr<IWStreamConverter> c = Make(ENC_UTF_16LE, ENC_UTF_16LE, true, true);
            // The single size is cycled, so a split of 1 delivers the value byte by byte and a
            // split of 3 cuts the second unit in half.
            StreamRun run = Stream(*c, source, {split}, targetSize, true, 2);
            EXPECT_EQ(source, run.joined) << split << " " << targetSize;
        }
    }

    // A trailing odd byte at the end of the value is dropped, never half-written.
    std::unique_ptr<IWStreamConverter> odd = Make(ENC_UTF_16LE, ENC_UTF_16LE, true, true);
    Bytes five = {'a', 0, 'b', 0, 'c'};
    StreamRun run = Stream(*odd, five, {}, 16, true, 2);
    EXPECT_EQ((Bytes{'a', 0, 'b', 0}), run.joined);

    // The regular mode copies bytes as they come.
    std::unique_ptr<IWStreamConverter> regular = Make(ENC_UTF_16LE, ENC_UTF_16LE, false, true);
    // Here a target of 5 bytes takes two and a half units. No terminator is written, so there is
    // nothing that could land inside a unit, and the next target continues with the missing half.
    run = Stream(*regular, source, {}, 5, false, 2);
    ASSERT_EQ(2u, run.targets.size());
    EXPECT_EQ(5u, run.targets[0].size());
    EXPECT_EQ(source, run.joined);
}

TEST(WideStreamConverterTest, AsciiSourceIsAByteCopy)
{
    std::unique_ptr<IWStreamConverter> converter = Make(ENC_US_ASCII, ENC_UTF_8, false, true);
    EXPECT_EQ(Kind::Blitter, KindOf(converter.get()));
    EXPECT_TRUE(converter->CanConvert(ENC_US_ASCII, ENC_UTF_8));
    EXPECT_FALSE(converter->CanConvert(ENC_UTF_8, ENC_US_ASCII));
    // Bytes above 0x7F are not valid ASCII, but the copy passes them on unchanged and does not
    // check them.
    Bytes source = {'a', 0x80, 0xFF};
    StreamRun run = Stream(*converter, source, {}, 8, false, 1);
    EXPECT_EQ(source, run.joined);
    // A UTF-16 target needs wider units, so bytes cannot be copied and the ICU class takes over.
    EXPECT_EQ(Kind::Icu, KindOf(Make(ENC_US_ASCII, ENC_UTF_16LE, false, true).get()));
}

TEST(WideStreamConverterTest, ReInitializeStartsClean)
{
    for (bool useKdconv : {true, false})
    {
        for (bool nul : {false, true})
        {
            std::unique_ptr<IWStreamConverter> converter = Make(ENC_UTF_8, ENC_UTF_16LE, nul, useKdconv);
            Bytes first = IcuEncode("UTF-8", u"\u20ac\u20ac\u20ac\u20ac");
            Bytes target(8, 0xCC);
            converter->SetSource(first.data(), static_cast<int64_t>(first.size()));
            converter->SetTarget(target.data(), 5);
            // Four euro signs need 8 bytes in UTF-16, so a 5-byte target leaves output pending
            // inside the converter for the reset to discard.
            converter->Convert(true);
            EXPECT_TRUE(converter->HasTargetDataLeft());
            // A piece that ends inside a character, then a new value.
            converter->ReInitialize();
            unsigned char const cut[] = {0xE2, 0x82};
            converter->SetSource(cut, 2);
            converter->SetTarget(target.data(), 8);
            EXPECT_EQ(-1, converter->Convert(false));
            converter->ReInitialize();
            unsigned char const next[] = {'x', 'y'};
            // Wipes the target so that bytes of an earlier value cannot pass for the new result. A
            // kept E2 82 would show up as extra output before "x" and raise the count above 4.
            std::fill(target.begin(), target.end(), 0xCC);
            converter->SetSource(next, 2);
            converter->SetTarget(target.data(), 8);
            EXPECT_EQ(4, converter->Convert(true));
            EXPECT_EQ((Bytes{'x', 0, 'y', 0}), Bytes(target.begin(), target.begin() + 4)) << useKdconv << nul;
            EXPECT_FALSE(converter->HasTargetDataLeft());
        }
    }
}

TEST(WideStreamConverterTest, NtsSourceLength)
{
    std::unique_ptr<IWStreamConverter> converter = Make(ENC_UTF_16LE, ENC_UTF_8, true, true);
    unsigned char const source[] = {'h', 0, 'i', 0, 0, 0, 'x', 0};
    Bytes target(8, 0xCC);
    // The length -3 makes the converter find the end itself. It must look for a zero unit: the
    // zero byte after 'h' is half of a character, and the 'x' behind the terminator must not be
    // read.
    converter->SetSource(source, -3);
    converter->SetTarget(target.data(), 8);
    EXPECT_EQ(2, converter->Convert(true));
    EXPECT_EQ((Bytes{'h', 'i', 0}), Bytes(target.begin(), target.begin() + 3));
}

namespace
{
    // Stands in for a conversion function and refuses whatever it is given, without consuming
    // input or producing output, so the error path can be tested on its own.
    int RejectAll(BUF*, BUF*, int)
    {
        return KDCONV_BAD_INPUT;
    }
}

TEST(WideStreamConverterTest, RejectedInputNamesTheBytes)
{
    // Constructed directly, as the factory offers no way here to pass in a conversion function.
    KdconvStreamConverter converter(&RejectAll, ENC_UTF_8, ENC_UTF_16LE, true);
    unsigned char const source[] = {0xC3, 0x28, 0x41};
    unsigned char target[8];
    converter.SetSource(source, 3);
    converter.SetTarget(target, 8);
    try
    {
        converter.Convert(true);
        // Reached only when Convert did not throw, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    }
    catch (ErrorException const& e)
    {
        EXPECT_EQ("ICUBadInputErr", e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8));
        // Stops the test before the parameters are indexed. The first is the source encoding's
        // name, the second the rejected bytes in hexadecimal: C3 and 28 are named, the 41 after
        // them is not.
        ASSERT_EQ(2u, e.GetMessageParams().size());
        EXPECT_EQ("UTF-8", e.GetMessageParams()[0].GetAsAnsiString(ENC_UTF_8));
        EXPECT_EQ("C328", e.GetMessageParams()[1].GetAsAnsiString(ENC_UTF_8));
    }
}
