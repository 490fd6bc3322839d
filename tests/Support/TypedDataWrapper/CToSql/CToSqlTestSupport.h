/*
 * Supplies both ends of a conversion and reads the outcome. A test makes a target with Target and
 * a source with Source, SourceOf or Text, the last two of which end in Source, then passes both to
 * Run and inspects the target with Bytes or Value. The fixture keeps everything it creates in its
 * own vectors, so the references it hands out stay good until the test ends. The platform is set
 * up separately, by an environment that the test program has to register with GoogleTest.
 */
#ifndef KADRO_TESTS_CTOSQLTESTSUPPORT_H
#define KADRO_TESTS_CTOSQLTESTSUPPORT_H

// A fixture that runs one application value through the converter factory into a SQL value, as
// the parameter path does, and reports the SQLSTATE of the result it hands back.

#include "Support/ErrorException.h"
#include "Support/Platform.h"
#include "Support/SQLState.h"
#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlConverter.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include "../TypeTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

namespace CToSqlTest
{
    /// The platform object the wide conversions reach, for the whole program.
    class PlatformEnvironment : public ::testing::Environment
    {
    public:
        // GoogleTest calls this before the first test of a run and TearDown after the last,
        // provided the object was registered through AddGlobalTestEnvironment.
        void SetUp() override { Kadro::Support::Platform::InitializePlatform(false); }
        void TearDown() override { Kadro::Support::Platform::UninitializePlatform(); }
    };

    /// The SQLSTATE of a result, "" for none.
    inline std::string StateOf(const Kadro::Support::ConversionResult* in_result)
    {
        // No result object is the plain success case, so it must be handled before the state is
        // read through the pointer.
        if (nullptr == in_result)
        {
            return "";
        }
        // Takes two steps: the conversion state is first mapped to a diagnostic state, and that is
        // then looked up as text.
        const char* text = Kadro::Support::SQLState::GetSQLStateText(
            Kadro::Support::ConversionResult::GetDiagState(in_result->GetConversionState()));
        // A std::string must not be built from a null pointer. The question mark also keeps a
        // result without a text apart from no result at all.
        return (nullptr != text) ? text : "?";
    }

    // GoogleTest makes a new fixture object for each test, so the vectors start empty every time.
    class Fixture : public ::testing::Test
    {
    protected:
        /// A SQL value of the ODBC type; 0 / -1 leave the standard length, precision and scale.
        Kadro::Support::SqlData& Target(int16_t in_sqlType, uint64_t in_length = 0, int16_t in_precision = -1,
                                        int16_t in_scale = -1)
        {
            using namespace Kadro::Support;
            m_sqlMetadata.emplace_back(
                m_sqlMetadataFactory.CreateNewSqlTypeMetadata(in_sqlType, false, TDW_BUFFER_OWNED));
            SqlTypeMetadata& metadata = *m_sqlMetadata.back();
            // Because 0 means unchanged, a length of 0 cannot be requested. Precision and scale
            // use -1 for that, so 0 is a real value for them: a scale of 0 is set.
            if (0 != in_length)
            {
                metadata.SetLengthOrIntervalPrecision(in_length);
            }
            if (in_precision >= 0)
            {
                metadata.SetPrecision(in_precision);
            }
            if (in_scale >= 0)
            {
                metadata.SetScale(in_scale);
            }
            // Comes after the overrides, so the value is created from metadata that already holds
            // them. Target(SQL_VARCHAR, 10) has its length set to 10 before this line.
            m_sqlData.emplace_back(m_dataFactory.CreateNewSqlData(&metadata));
            return *m_sqlData.back();
        }

        /// An application value of the ODBC C type over a copy of the bytes.
        Kadro::Support::SqlCData& Source(int16_t in_cType, const void* in_bytes, int64_t in_length)
        {
            using namespace Kadro::Support;
            // The range needs in_length readable bytes at in_bytes, and in_length must not be
            // negative. A null value is therefore made with SetNull afterwards, not with a special
            // length. The copy lets callers pass temporaries.
            m_buffers.emplace_back(static_cast<const unsigned char*>(in_bytes),
                                   static_cast<const unsigned char*>(in_bytes) + in_length);
            m_cData.emplace_back(new SqlCData(m_cMetadataFactory, in_cType));
            SqlCData& data = *m_cData.back();
            data.SetDataPtr(m_buffers.back().data());
            data.SetLength(in_length);
            data.SetNull(false);
            // The byte count goes into the metadata as well as the value, so the two agree.
            data.GetMetadata()->SetOctetLength(static_cast<uint64_t>(in_length));
            return data;
        }

        // Copies the object's raw bytes and takes the length from T, so T must have the layout of
        // the C type. An int32_t passed for SQL_C_SLONG gives 4 bytes; nothing here checks the
        // match.
        template <typename T>
        Kadro::Support::SqlCData& SourceOf(int16_t in_cType, const T& in_value)
        {
            return Source(in_cType, &in_value, sizeof(in_value));
        }

        // The length leaves out the terminator: "abc" gives 3 bytes. Zero bytes inside the string
        // are kept.
        Kadro::Support::SqlCData& Text(const std::string& in_text)
        {
            return Source(1 /* SQL_C_CHAR */, in_text.data(), static_cast<int64_t>(in_text.size()));
        }

        /// Converts; returns the SQLSTATE of the result ("" for none).
        std::string Run(Kadro::Support::SqlCData& in_source, Kadro::Support::SqlData& io_target)
        {
            using namespace Kadro::Support;
            // Throws for an unsupported pair, so such a test has to call the factory itself or
            // expect the exception from Run.
            AutoPtr<ICToSqlConverter> converter = m_factory.CreateNewCToSqlConverter(in_source, io_target, &m_listener);
            AutoPtr<ConversionResult> result = converter->Convert(in_source, io_target);
            return StateOf(result.Get());
        }

        /// The SQL value's bytes as text (for character and binary targets).
        static std::string Bytes(Kadro::Support::SqlData& in_target)
        {
            // Uses the stored length and not a terminator, so zero bytes in binary values survive.
            return std::string(static_cast<const char*>(in_target.GetBuffer()), in_target.GetLength());
        }

        // Gives a view into the target's buffer, not a copy. T must be the type the target really
        // stores, as the cast is unchecked.
        template <typename T>
        static const T& Value(Kadro::Support::SqlData& in_target)
        {
            return *static_cast<const T*>(in_target.GetBuffer());
        }

        // Members are built in this order and destroyed in reverse, so the encodings and
        // singletons are in place before the factories and outlast them.
        TdwTest::ScopedProcessEncodings m_encodings;
        TdwTest::ScopedTypeSingletons m_singletons;
        TdwTest::RecordingWarningListener m_listener;
        Kadro::Support::SqlTypeMetadataFactory m_sqlMetadataFactory;
        Kadro::Support::SqlCTypeMetadataFactory m_cMetadataFactory;
        Kadro::Support::SqlDataFactory m_dataFactory;
        Kadro::Support::SqlConverterFactory m_factory;
        std::vector<std::unique_ptr<Kadro::Support::SqlTypeMetadata>> m_sqlMetadata;
        // Declared after m_sqlMetadata so that the values go first on destruction, since each was
        // created from a pointer to its metadata.
        std::vector<std::unique_ptr<Kadro::Support::SqlData>> m_sqlData;
        std::vector<std::unique_ptr<Kadro::Support::SqlCData>> m_cData;
        // Growing the outer vector moves the inner ones without moving their bytes, so pointers
        // given to earlier sources stay valid.
        std::vector<std::vector<unsigned char>> m_buffers;
    };
}

#endif
