/*
 * Builds SQL values, runs one converter over a source and a target, and reduces what it returns to
 * a small comparable Outcome. Tests derive from the fixture, create values with its helpers, and
 * compare the Outcome from Convert with one of the named ones, then read the target's buffer and
 * lengths. Value is the root of the other makers: it looks up the ODBC code, has one factory build
 * the metadata and another the data, and keeps both in the fixture, so the references handed out
 * stay usable until the test ends. Summarize is the single place where results become SQLSTATEs,
 * so a change there shifts the meaning of the expectations compared through it.
 */
#ifndef KADRO_TESTS_SQLTOSQLTESTSUPPORT_H
#define KADRO_TESTS_SQLTOSQLTESTSUPPORT_H

// Fixture of the SQL-to-SQL converter tests: the platform (for the wide converters) and the type
// singletons for one test, values of any SQL type made as the driver makes them, and a summary of
// a conversion's result that reads as the SQLSTATE and specifier a caller would see.

#include "../TDWTestHelpers.h"
#include "../TypeTestSupport.h"

#include "Support/Platform.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/ISqlToSqlConverter.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace SqlToSqlTest
{
    using namespace Kadro::Support;

    /// The ODBC code and signedness that give each SQL TDWType its standard metadata.
    struct SqlTypeCode
    {
        int16_t m_code;
        // Tells apart the integer types that share an ODBC code: SQL_TINYINT, SQL_SMALLINT,
        // SQL_INTEGER and SQL_BIGINT each stand in the table twice, signed first.
        bool m_isUnsigned;
    };

    // Looks the type up by its distance from TDW_SQL_CHAR. The argument must be one of the forty
    // consecutive types the table covers, from TDW_SQL_CHAR to the GUID type; C types and custom
    // types have no row here.
    inline SqlTypeCode CodeOf(TDWType in_type)
    {
        // Row order is the contract: it must follow the order of the TDWType enumerators. A type
        // added to the enumeration inside this range needs its row at the same position, or the
        // types after it get their neighbour's code.
        static const SqlTypeCode s_codes[] = {{SQL_CHAR, false},
                                              {SQL_VARCHAR, false},
                                              {SQL_LONGVARCHAR, false},
                                              {SQL_WCHAR, false},
                                              {SQL_WVARCHAR, false},
                                              {SQL_WLONGVARCHAR, false},
                                              {SQL_BIT, false},
                                              {SQL_BINARY, false},
                                              {SQL_VARBINARY, false},
                                              {SQL_LONGVARBINARY, false},
                                              {SQL_NUMERIC, false},
                                              {SQL_DECIMAL, false},
                                              {SQL_TINYINT, false},
                                              {SQL_TINYINT, true},
                                              {SQL_SMALLINT, false},
                                              {SQL_SMALLINT, true},
                                              {SQL_INTEGER, false},
                                              {SQL_INTEGER, true},
                                              {SQL_BIGINT, false},
                                              {SQL_BIGINT, true},
                                              {SQL_REAL, false},
                                              {SQL_FLOAT, false},
                                              {SQL_DOUBLE, false},
                                              {SQL_TYPE_DATE, false},
                                              {SQL_TYPE_TIME, false},
                                              {SQL_TYPE_TIMESTAMP, false},
                                              {SQL_INTERVAL_DAY, false},
                                              {SQL_INTERVAL_DAY_TO_HOUR, false},
                                              {SQL_INTERVAL_DAY_TO_MINUTE, false},
                                              {SQL_INTERVAL_DAY_TO_SECOND, false},
                                              {SQL_INTERVAL_HOUR, false},
                                              {SQL_INTERVAL_HOUR_TO_MINUTE, false},
                                              {SQL_INTERVAL_HOUR_TO_SECOND, false},
                                              {SQL_INTERVAL_MINUTE, false},
                                              {SQL_INTERVAL_MINUTE_TO_SECOND, false},
                                              {SQL_INTERVAL_MONTH, false},
                                              {SQL_INTERVAL_SECOND, false},
                                              {SQL_INTERVAL_YEAR, false},
                                              {SQL_INTERVAL_YEAR_TO_MONTH, false},
                                              {SQL_GUID, false}};
        // Offset 0 yields SQL_CHAR and offset 13 the unsigned SQL_TINYINT. Value checks the
        // resulting metadata against the requested type, which exposes a row out of place.
        return s_codes[in_type - TDW_SQL_CHAR];
    }

    /// What a conversion returned: "" for nothing, else the SQLSTATE ConversionResult::Check
    /// reports, with the specifier of out-of-range, field-overflow and truncation results.
    struct Outcome
    {
        std::string m_state;
        // Stays -1 for states that carry no specifier, such as 01004 or 22018, so equality also
        // fails when a specifier turns up where none is expected.
        int m_specifier = -1;

        bool operator==(const Outcome& in_other) const
        {
            return (m_state == in_other.m_state) && (m_specifier == in_other.m_specifier);
        }
    };

    // Lets googletest print both sides of a failed EXPECT_EQ legibly. It has to stay in the
    // namespace of Outcome, where argument-dependent lookup finds it.
    inline std::ostream& operator<<(std::ostream& io_stream, const Outcome& in_outcome)
    {
        return io_stream << "{" << (in_outcome.m_state.empty() ? "none" : in_outcome.m_state) << ", "
                         << in_outcome.m_specifier << "}";
    }

    inline Outcome None()
    {
        return Outcome();
    }
    inline Outcome Out(const char* in_state, int in_specifier = -1)
    {
        Outcome outcome;
        outcome.m_state = in_state;
        outcome.m_specifier = in_specifier;
        return outcome;
    }

    // The outcomes by name: the SQLSTATE and the overflow or truncation specifier they carry.
    inline Outcome TooLarge()
    {
        return Out("22003", CONV_OVERFLOW_TOO_LARGE);
    }
    inline Outcome TooSmall()
    {
        return Out("22003", CONV_OVERFLOW_TOO_SMALL);
    }
    inline Outcome RangeInvalid()
    {
        return Out("22003", CONV_OVERFLOW_INVALID);
    }
    inline Outcome FieldTooLarge()
    {
        return Out("22015", CONV_OVERFLOW_TOO_LARGE);
    }
    // Shares its specifier with TooLarge; the state alone separates an interval field overflow
    // from a numeric one.
    inline Outcome FieldTooSmall()
    {
        return Out("22015", CONV_OVERFLOW_TOO_SMALL);
    }
    inline Outcome FieldInvalid()
    {
        return Out("22015", CONV_OVERFLOW_INVALID);
    }
    // Down and up are directions on the number line, not in magnitude: 15.5 cut to 15 went down,
    // while -15.5 cut to -15 went up.
    inline Outcome CutDown()
    {
        return Out("01S07", CONV_FRACTIONAL_ROUNDED_DOWN);
    }
    inline Outcome CutUp()
    {
        return Out("01S07", CONV_FRACTIONAL_ROUNDED_UP);
    }
    inline Outcome CutInvalid()
    {
        return Out("01S07", CONV_FRACTIONAL_INVALID);
    }
    inline Outcome StringCut()
    {
        return Out("01004");
    }
    inline Outcome InvalidChar()
    {
        return Out("22018");
    }
    // Has the state of the Field outcomes but no specifier, so it does not equal FieldInvalid. It
    // matches the early return for the leading-precision message in Summarize.
    inline Outcome BadLeading()
    {
        return Out("22015");
    }
    inline Outcome MultiField()
    {
        return Out("07006");
    }
    inline Outcome DateOverflow()
    {
        return Out("22008");
    }

    // A null result means the conversion had nothing to report. The result is only read, not
    // released, and the text is copied into the Outcome, which may therefore outlive it.
    inline Outcome Summarize(const ConversionResult* in_result)
    {
        if (nullptr == in_result)
        {
            return None();
        }
        Outcome outcome;
        // The message key has to be tested before the conversion state; otherwise the switch would
        // choose the outcome and could attach a specifier that BadLeading does not have.
        if ("InvalidLeadingPrecision" == TdwTest::Narrow(in_result->GetMessageKey()))
        {
            outcome.m_state = "22015";
            return outcome;
        }
        switch (in_result->GetConversionState())
        {
        case CONV_NUMERIC_OUT_OF_RANGE:
            outcome.m_state = "22003";
            outcome.m_specifier = in_result->GetOverflowSpecifier();
            break;
        case CONV_INTERVAL_FIELD_OVERFLOW:
            outcome.m_state = "22015";
            outcome.m_specifier = in_result->GetOverflowSpecifier();
            break;
        case CONV_FRACTIONAL_TRUNCATION:
            outcome.m_state = "01S07";
            outcome.m_specifier = in_result->GetFractionalSpecifier();
            break;
        default:
        {
            const char* text =
                SQLState::GetSQLStateText(ConversionResult::GetDiagState(in_result->GetConversionState()));
            // A state without text becomes "?", because building a std::string from a null pointer
            // is undefined. The mark equals none of the named outcomes, so such a result fails the
            // comparison.
            outcome.m_state = (nullptr != text) ? text : "?";
            break;
        }
        }
        return outcome;
    }

    /// Installs the platform and the type singletons for one test; makes values.
    class SqlToSqlFixture : public ::testing::Test
    {
    protected:
        // Members are constructed before this body runs, so m_encodings already exists when the
        // two static encodings are overwritten. The encodings are set before the platform is
        // initialized.
        SqlToSqlFixture()
        {
            kadro_wstring::s_appCharEncoding = ENC_UTF_8;
            kadro_wstring::s_driverManagerEncoding = ENC_UTF_16LE;
            Platform::InitializePlatform(false);
        }

        // The body runs before the members are destroyed, so the values, metadata and type
        // singletons still exist while the platform shuts down.
        ~SqlToSqlFixture() override { Platform::UninitializePlatform(); }

        /// A new value of the type with its standard metadata; the metadata lives with the test.
        SqlData& Value(TDWType in_type)
        {
            const SqlTypeCode code = CodeOf(in_type);
            // The vector holds owning pointers, so its growth moves the pointers and not the
            // objects. References from earlier calls, and the raw metadata pointer passed to the
            // data factory below, stay valid.
            m_metadata.emplace_back(
                m_metadataFactory.CreateNewSqlTypeMetadata(code.m_code, code.m_isUnsigned, TDW_BUFFER_OWNED));
            EXPECT_EQ(in_type, m_metadata.back()->GetTDWType()) << "metadata of " << in_type;
            m_data.emplace_back(m_dataFactory.CreateNewSqlData(m_metadata.back().get()));
            return *m_data.back();
        }

        /// A value whose metadata claims another TDWType (C types, no type, custom).
        SqlData& Pretend(TDWType in_type)
        {
            SqlData& value = Value(TDW_SQL_SINTEGER);
            // The data object was already made for a signed integer, so relabelling changes what
            // the metadata claims while the value itself stays an integer one.
            value.GetMetadata()->SetTDWType(in_type);
            return value;
        }

        // Views the buffer as T without checking the type. T must match what the SQL type stores,
        // for instance float for TDW_SQL_REAL but double for TDW_SQL_FLOAT and TDW_SQL_DOUBLE.
        template <class T>
        static T& Get(SqlData& in_value)
        {
            return *static_cast<T*>(in_value.GetBuffer());
        }

        // T decides how many bytes are written, so literals need it spelled out: Fixed<unsigned
        // char>(TDW_SQL_BIT, 7) writes one byte, whereas a deduced int would write more.
        template <class T>
        SqlData& Fixed(TDWType in_type, const T& in_content)
        {
            SqlData& value = Value(in_type);
            Get<T>(value) = in_content;
            return value;
        }

        /// A character or binary value holding the bytes.
        SqlData& Bytes(TDWType in_type, const std::string& in_bytes)
        {
            SqlData& value = Value(in_type);
            // The length comes first so that the buffer fetched below has room for the bytes.
            value.SetLength(static_cast<uint32_t>(in_bytes.size()));
            // An empty value needs no copy, and skipping it avoids handing memcpy a buffer pointer
            // that may be null, which is undefined even for zero bytes.
            if (!in_bytes.empty())
            {
                std::memcpy(value.GetBuffer(), in_bytes.data(), in_bytes.size());
            }
            return value;
        }

        /// Narrow ASCII text as UTF-16LE bytes.
        static std::string Utf16(const std::string& in_ascii)
        {
            std::string bytes;
            // Appends a zero high byte to each character, so "42" becomes 34 00 32 00. The result
            // is right for ASCII input only.
            for (char c : in_ascii)
            {
                bytes.push_back(c);
                bytes.push_back('\0');
            }
            return bytes;
        }

        // Takes the size from the value's length and not from a terminator, so the zero bytes of
        // UTF-16 text survive.
        static std::string Text(SqlData& in_value)
        {
            return std::string(static_cast<const char*>(in_value.GetBuffer()), in_value.GetLength());
        }

        /// Converts through a converter made by the process factory for the pair.
        Outcome Convert(SqlData& in_source, SqlData& io_target)
        {
            // A fresh converter serves each call, so no converter state carries over between
            // cases. Exceptions pass through to the test. The result is owned here and summarized
            // before it is released.
            AutoPtr<ISqlToSqlConverter> converter =
                m_factory.CreateNewSqlToSqlConverter(in_source, io_target, &m_listener);
            AutoPtr<ConversionResult> result = converter->Convert(in_source, io_target);
            return Summarize(result.Get());
        }

        // Declaration order matters from here on: members are destroyed in reverse, so the
        // encodings and singletons outlast the factories and the values made with them.
        TdwTest::ScopedProcessEncodings m_encodings;
        TdwTest::ScopedTypeSingletons m_singletons;
        TdwTest::RecordingWarningListener m_listener;
        SqlTypeMetadataFactory m_metadataFactory;
        SqlDataFactory m_dataFactory;
        SqlConverterFactory m_factory;
        std::vector<std::unique_ptr<SqlTypeMetadata>> m_metadata;
        // Must follow m_metadata. The values were created with pointers to that metadata, and this
        // order destroys them first.
        std::vector<std::unique_ptr<SqlData>> m_data;
    };
}

#endif
